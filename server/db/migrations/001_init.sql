-- Players, their devices, tournaments, per-tournament entries, rewards and the
-- admin change log. Written in the SQL that SQLite and PostgreSQL share.
CREATE TABLE players (
    user_id      INTEGER PRIMARY KEY,
    social_id    TEXT UNIQUE,
    name         TEXT NOT NULL,
    avatar       INTEGER NOT NULL,
    country      TEXT NOT NULL,
    level        INTEGER NOT NULL,
    device_model TEXT NOT NULL,
    platform     TEXT NOT NULL,
    device_os    TEXT NOT NULL,
    os_version   TEXT NOT NULL,
    language     TEXT NOT NULL,
    bundle_id    TEXT NOT NULL,
    app_version  TEXT NOT NULL,
    hidden       INTEGER NOT NULL DEFAULT 0,
    created_at   BIGINT NOT NULL,
    updated_at   BIGINT NOT NULL
);

CREATE TABLE devices (
    device_id  TEXT PRIMARY KEY,
    user_id    INTEGER NOT NULL REFERENCES players (user_id),
    last_seen  BIGINT NOT NULL
);
CREATE INDEX devices_user ON devices (user_id);

CREATE TABLE tournaments (
    tournament_id INTEGER PRIMARY KEY,
    starts_at     BIGINT NOT NULL,
    ends_at       BIGINT NOT NULL,
    levels        TEXT NOT NULL,
    closed        INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE entries (
    tournament_id INTEGER NOT NULL REFERENCES tournaments (tournament_id),
    user_id       INTEGER NOT NULL REFERENCES players (user_id),
    joined_at     BIGINT NOT NULL,
    best_score    INTEGER,
    reached_at    BIGINT,
    PRIMARY KEY (tournament_id, user_id)
);
CREATE INDEX entries_user ON entries (user_id);

CREATE TABLE rewards (
    reward_id     INTEGER PRIMARY KEY,
    user_id       INTEGER NOT NULL REFERENCES players (user_id),
    tournament_id INTEGER NOT NULL REFERENCES tournaments (tournament_id),
    reward_rank   INTEGER NOT NULL,
    created_at    BIGINT NOT NULL,
    accepted_at   BIGINT,
    UNIQUE (tournament_id, user_id)
);
CREATE INDEX rewards_user ON rewards (user_id);

CREATE TABLE admin_changes (
    change_id BIGINT PRIMARY KEY,
    kind      TEXT NOT NULL,
    subject   BIGINT NOT NULL,
    made_at   BIGINT NOT NULL
);
