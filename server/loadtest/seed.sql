INSERT INTO players (user_id, social_id, name, avatar, country, level, device_model, platform, device_os, os_version, language, bundle_id, app_version, hidden, created_at, updated_at)
SELECT i, NULL, 'P' || i, 1 + (i % 30), 'de', 1, '', '', '', '', '', '', '', 0, 0, 0 FROM generate_series(1, :n) AS i;
INSERT INTO entries (tournament_id, user_id, joined_at, best_score, reached_at)
SELECT 1, i, 0, CAST(1500000000 + (CAST(i AS BIGINT) * 7919) % 500000000 AS INTEGER), i FROM generate_series(1, :n) AS i;
