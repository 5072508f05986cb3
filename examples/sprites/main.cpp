// A sprite sheet at work: a walker, moved with the arrow keys, gathers spinning coins on a
// meadow, beside a pond of circles, a fence of lines with bunting and a sun whose rays
// turn; the score is drawn into the canvas with DrawString. A coin chimes when taken, from
// where it lay, over a looped tune.
//
// The sheet, examples/sprites/sprites.png (made by tools/sprites/make_sprites.py), and the
// sounds, coin.wav and tune.ogg (made by tools/sounds/make-example-sounds.sh), are loaded
// from the working directory: run the program from the repository root. Without its sounds
// it plays silently. Each frame
// draws the state as it stands and then moves it on, so the first frame is the same in
// every run. F12 saves a screenshot; close the window to quit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "kestrum/kestrum.h"

namespace {

const char* const kSheetPath = "examples/sprites/sprites.png";
const char* const kCoinPath = "examples/sprites/coin.wav";
const char* const kTunePath = "examples/sprites/tune.ogg";
constexpr int32_t kCell = 16;
constexpr float kWalkSpeed = 70.0f;  // canvas pixels per second

// A cell of the sheet, counted in cells.
struct Cell {
    int32_t column;
    int32_t row;
};
constexpr Cell kStanding{0, 0}, kLeftStep{1, 0}, kRightStep{2, 0};
constexpr Cell kCoinFace{3, 0}, kCoinTurning{4, 0}, kCoinEdge{5, 0};
constexpr Cell kShadow{6, 0};
constexpr Cell kGrass{0, 1}, kFlowers{1, 1}, kStone{2, 1};

// Where coins lie, in turn: a gathered coin comes back at the next free place.
constexpr vok::Int2 kCoinPlaces[] = {{40, 80}, {120, 60}, {200, 40}, {70, 130}, {150, 120},
                                     {20, 40}, {110, 100}, {210, 140}, {90, 30}, {30, 110}};
constexpr int kCoinsShown = 4;

const vok::Rgba kWhite(255, 255, 255), kInk(24, 20, 37), kWood(150, 100, 60);

class SpritesExample : public vok::Kestrum {
public:
    SpritesExample() { applicationName = "Sprites"; }

    bool OnCreate() override {
        if (vok::LoadSurface(kSheetPath, sheet) != vok::Status::Succeeded) {
            std::fprintf(stderr, "sprites_example: cannot load %s (run it from the repository root)\n", kSheetPath);
            return false;
        }
        for (int i = 0; i < kCoinsShown; ++i) coins[i] = i;
        // Either may be missing: the reason has been reported, and the game goes on.
        vok::LoadSound(kCoinPath, chime);
        vok::Music tune;
        if (vok::OpenMusic(kTunePath, tune) == vok::Status::Succeeded) PlayMusic(tune, {0.4f, 0.0f, true, 1.0f});
        return true;
    }

    bool OnFrame(float elapsed) override {
        DrawMeadow();
        DrawSun();
        DrawPond();
        DrawFence();
        DrawCoins();
        DrawWalker();
        DrawScore();
        SaveScreenshotOnKey();
        Update(std::fmin(elapsed, 0.1f));
        return true;
    }

private:
    void DrawCell(int32_t x, int32_t y, Cell cell, int32_t scale = 1, vok::Flip flip = vok::Flip::None) {
        DrawPartialSurface(x, y, sheet, cell.column * kCell, cell.row * kCell, kCell, kCell, scale, flip);
    }

    void DrawMeadow() {
        SetPixelMode(vok::PixelMode::Overwrite);
        for (int32_t ty = 0; ty * kCell < CanvasHeight(); ++ty)
            for (int32_t tx = 0; tx * kCell < CanvasWidth(); ++tx)
                DrawCell(tx * kCell, ty * kCell, (tx * 7 + ty * 3) % 8 == 0 ? kFlowers : kGrass);
        // Stones have transparent corners: only their opaque pixels are drawn.
        SetPixelMode(vok::PixelMode::OpaqueOnly);
        DrawCell(96, 136, kStone);
        DrawCell(226, 70, kStone);
    }

    void DrawSun() {
        SetPixelMode(vok::PixelMode::Overwrite);
        const int32_t cx = 222, cy = 18;
        const float turn = time * 0.5f;
        for (int i = 0; i < 12; ++i) {
            const float a = turn + float(i) * 0.5235988f;
            DrawLine(cx + vok::TruncateToInt(std::cos(a) * 12.0f), cy + vok::TruncateToInt(std::sin(a) * 12.0f),
                     cx + vok::TruncateToInt(std::cos(a) * 17.0f), cy + vok::TruncateToInt(std::sin(a) * 17.0f),
                     vok::Rgba(255, 230, 90));
        }
        FillCircle(cx, cy, 9, vok::Rgba(255, 210, 60));
        DrawCircle(cx, cy, 9, vok::Rgba(230, 150, 30));
    }

    void DrawPond() {
        SetPixelMode(vok::PixelMode::Overwrite);
        const int32_t cx = 178, cy = 96;
        FillCircle(cx, cy, 27, vok::Rgba(40, 90, 170));
        DrawCircle(cx, cy, 27, vok::Rgba(30, 60, 120));
        // Ripples grow from the middle and fade as they go.
        SetPixelMode(vok::PixelMode::AlphaBlend);
        for (int i = 0; i < 3; ++i) {
            const float grown = std::fmod(time * 6.0f + float(i) * 8.0f, 24.0f);
            DrawCircle(cx, cy, 2 + vok::TruncateToInt(grown), vok::Rgba(200, 230, 255, uint8_t(220.0f - grown * 8.0f)));
        }
    }

    void DrawFence() {
        SetPixelMode(vok::PixelMode::Overwrite);
        for (int32_t x = 8; x <= 104; x += 16) {
            FillRectangle(x, 52, 4, 16, kWood);
            DrawRectangle(x, 52, 4, 16, kInk);
        }
        for (int32_t y : {56, 63}) DrawLine(8, y, 107, y, kWood);
        DrawLine(12, 67, 24, 53, kInk);
        DrawLine(92, 53, 104, 67, kInk);
        // Bunting on a string from the first post to the last.
        DrawLine(10, 44, 106, 40, kInk);
        const vok::Rgba flags[] = {vok::Rgba(230, 60, 70), vok::Rgba(250, 210, 60), vok::Rgba(70, 120, 230)};
        for (int32_t i = 0; i < 7; ++i) {
            const int32_t x = 16 + i * 12, y = 44 - (x - 10) / 24;
            FillTriangle(x, y, x + 7, y, x + 3, y + 7, flags[i % 3]);
            DrawTriangle(x, y, x + 7, y, x + 3, y + 7, kInk);
        }
    }

    void DrawCoins() {
        const int spin = vok::TruncateToInt(time * 8.0f);
        for (int i = 0; i < kCoinsShown; ++i) {
            const vok::Int2 at = kCoinPlaces[coins[i]];
            SetPixelMode(vok::PixelMode::AlphaBlend);
            DrawCell(at.x, at.y + 2, kShadow);
            // Face, turning, edge, turning the other way, mirrored.
            const int phase = (spin + i) % 4;
            SetPixelMode(vok::PixelMode::OpaqueOnly);
            DrawCell(at.x, at.y, phase == 0 ? kCoinFace : phase == 2 ? kCoinEdge : kCoinTurning, 1,
                     phase == 3 ? vok::Flip::Horizontal : vok::Flip::None);
        }
    }

    void DrawWalker() {
        const int32_t x = vok::TruncateToInt(walkerX), y = vok::TruncateToInt(walkerY);
        SetPixelMode(vok::PixelMode::AlphaBlend);
        DrawCell(x, y + 2, kShadow, 2);
        const int step = vok::TruncateToInt(stride) % 4;
        const Cell pose = step == 1 ? kLeftStep : step == 3 ? kRightStep : kStanding;
        SetPixelMode(vok::PixelMode::OpaqueOnly);
        DrawCell(x, y, pose, 2, facingLeft ? vok::Flip::Horizontal : vok::Flip::None);
    }

    void DrawScore() {
        char text[32];
        std::snprintf(text, sizeof text, "SCORE %04d", score);
        const vok::Int2 size = TextSize(text, 2);
        SetPixelMode(vok::PixelMode::AlphaBlend);
        FillRectangle(2, 2, size.x + 8, size.y + 8, vok::Rgba(0, 0, 0, 140));
        SetPixelMode(vok::PixelMode::Overwrite);
        DrawRectangle(2, 2, size.x + 8, size.y + 8, kWhite);
        DrawString(7, 7, text, kInk, 2);
        DrawString(6, 6, text, vok::Rgba(255, 220, 80), 2);
        DrawString(4, CanvasHeight() - 10, "ARROW KEYS: WALK", kWhite);
    }

    void Update(float elapsed) {
        time += elapsed;
        float dx = 0.0f, dy = 0.0f;
        if (KeyState(vok::KeyCode::Left).isDown) dx -= 1.0f;
        if (KeyState(vok::KeyCode::Right).isDown) dx += 1.0f;
        if (KeyState(vok::KeyCode::Up).isDown) dy -= 1.0f;
        if (KeyState(vok::KeyCode::Down).isDown) dy += 1.0f;
        if (dx != 0.0f) facingLeft = dx < 0.0f;
        if (dx != 0.0f || dy != 0.0f) {
            walkerX = std::fmin(std::fmax(walkerX + dx * kWalkSpeed * elapsed, 0.0f), float(CanvasWidth() - 32));
            walkerY = std::fmin(std::fmax(walkerY + dy * kWalkSpeed * elapsed, 0.0f), float(CanvasHeight() - 32));
            stride = std::fmod(stride + elapsed * 8.0f, 4.0f);
        } else {
            stride = 0.0f;
        }
        GatherCoins();
    }

    // A coin whose middle is within reach of the walker's middle scores 10 and moves on.
    void GatherCoins() {
        const float wx = walkerX + 16.0f, wy = walkerY + 20.0f;
        for (int i = 0; i < kCoinsShown; ++i) {
            const vok::Int2 at = kCoinPlaces[coins[i]];
            const float cx = float(at.x) + 8.0f - wx, cy = float(at.y) + 7.0f - wy;
            if (cx * cx + cy * cy > 14.0f * 14.0f) continue;
            score += 10;
            // Heard from where the coin lay, left to right across the canvas.
            if (!chime.samples.empty()) PlaySound(chime, {0.7f, float(at.x) / 120.0f - 1.0f, false, 1.0f});
            coins[i] = NextFreePlace();
        }
    }

    int NextFreePlace() {
        for (;;) {
            const int place = placed++ % int(std::size(kCoinPlaces));
            if (std::find(std::begin(coins), std::end(coins), place) == std::end(coins)) return place;
        }
    }

    vok::Surface sheet;
    vok::Sound chime;
    float time = 0.0f;
    float walkerX = 104.0f;
    float walkerY = 72.0f;
    float stride = 0.0f;
    bool facingLeft = false;
    int coins[kCoinsShown] = {};
    int placed = kCoinsShown;
    int score = 0;
};

}  // namespace

int main() {
    SpritesExample example;
    if (example.Configure(240, 160, 3, 3, false, true, false) != vok::Status::Succeeded) return 1;
    // A key tapped between two frames still counts.
    example.KeepShortPresses(true);
    return example.Run() == vok::Status::Succeeded ? 0 : 1;
}
