#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "OffscreenCanvas.h"

// The pixels of a PNG whose alpha is below 255 (a screen shows no transparency, so a
// screenshot has none); -1 when the file cannot be read.
inline long TranslucentPixels(const std::string& png) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (loaded == nullptr) return -1;
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (shot == nullptr) return -1;
    long count = 0;
    for (int y = 0; y < shot->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(shot->pixels) + y * shot->pitch;
        for (int x = 0; x < shot->w; ++x) count += row[x * 4 + 3] != 255 ? 1 : 0;  // B, G, R, A
    }
    SDL_FreeSurface(shot);
    return count;
}

// Looks at a screenshot of the game at the start of a level: the board is drawn (plain
// cells in the cell colour) and each star cell shows its pair's colour. `scale` is the
// device pixels per window unit of the shot. Returns what is wrong, one line each.
inline std::vector<std::string> CheckBoardShot(const std::string& png, const std::string& levelFile,
                                               float scale) {
    std::vector<std::string> problems;
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (loaded == nullptr) return {"cannot read " + png + ": " + IMG_GetError()};
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    auto pixel = [&](float x, float y) {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        const auto* p = static_cast<const std::uint8_t*>(shot->pixels) + py * shot->pitch + px * 4;
        return SDL_Color{p[2], p[1], p[0], p[3]};
    };

    const auto level = nlohmann::json::parse(std::ifstream(levelFile));
    const auto pool = nlohmann::json::parse(std::ifstream(AssetsDir() + "/QeSingleton/SpritePool.json"));
    const auto& colours = pool["components"][0]["cellColor"];
    const int n = level["boardSize"];
    const float column = 600.0F / static_cast<float>(n);
    const float row = 700.0F / static_cast<float>(n);
    const float cellWidth = 160.0F * 700.0F / (static_cast<float>(n) * 140.0F);
    // Where the front end puts the board: 20 units below the canvas centre, raised by half
    // the banner's strip at the bottom (100 units) so it centres in the space left.
    auto centre = [&](int k) {
        const int r = k / n;
        const int c = k % n;
        const float x = column * static_cast<float>(c) + column * 0.5F - 300.0F;
        const float y =
            350.0F - row * 0.5F - row * static_cast<float>(r) + row * (c % 2 == 1 ? 0.25F : -0.25F) - 20.0F + 50.0F;
        return std::pair{(360.0F + x) * scale, (640.0F - y) * scale};
    };
    std::vector<bool> special(static_cast<std::size_t>(n * n), false);
    for (int h : level["hiddenSpots"]) special[static_cast<std::size_t>(h)] = true;
    int pair = 0;
    for (const auto& line : level["lines"]) {
        const std::string hex = colours[static_cast<std::size_t>(pair)];
        const int value = std::stoi(hex.substr(1, 6), nullptr, 16);
        // The star's face is 0xe9 grey before the tint.
        const SDL_Color want{static_cast<Uint8>(((value >> 16) & 255) * 233 / 255),
                             static_cast<Uint8>(((value >> 8) & 255) * 233 / 255),
                             static_cast<Uint8>((value & 255) * 233 / 255), 255};
        for (int k : {line["line"].front().get<int>(), line["line"].back().get<int>()}) {
            special[static_cast<std::size_t>(k)] = true;
            const auto [x, y] = centre(k);
            const SDL_Color got = pixel(x + 0.33F * cellWidth * scale, y);
            if (!Near(got, want, 28)) {
                problems.push_back("star cell " + std::to_string(k) + " of pair " + std::to_string(pair + 1) +
                                   ": " + Describe(got) + " instead of about " + Describe(want));
            }
        }
        ++pair;
    }
    const SDL_Color plain{46, 54, 80, 255};
    for (int k = 0; k < n * n; ++k) {
        if (special[static_cast<std::size_t>(k)]) continue;
        const auto [x, y] = centre(k);
        const SDL_Color got = pixel(x, y);
        if (!Near(got, plain, 22))
            problems.push_back("plain cell " + std::to_string(k) + ": " + Describe(got));
    }
    SDL_FreeSurface(shot);
    return problems;
}
