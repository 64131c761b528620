// The picture in the window: the screen's 640x480 indices through a palette,
// scaled nearest-neighbour to the largest 4:3 rectangle that fits, black bars
// around it. Two ways to draw it:
// - a renderer that the GPU accelerates: the indices become colours in a
//   streaming texture, which the GPU scales;
// - the window's own framebuffer, written directly (on X11, shared memory
//   with the server), where there is no such renderer or where the only OpenGL
//   is a software rasterizer, which would spend several times the show's own
//   work emulating a GPU. The bars are drawn only when the framebuffer is new
//   (the window appeared or changed size), and then only the picture is updated.
// Which one is asked in a child process before SDL's video starts here, so that
// the memory and the threads a software rasterizer takes (tens of megabytes,
// one thread a core) never enter the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr Uint32 kOpaque = 0xFF000000u;
constexpr int kFramebufferBytesPerPixel = 4;  // the framebuffer path writes 32-bit pixels only
constexpr unsigned kGlRenderer = 0x1F01;       // GL_RENDERER, for glGetString

// Names in the OpenGL renderer string of Mesa's rasterizers that run on the CPU.
constexpr const char* kSoftwareRasterizers[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};

// What the child process that asks for a GPU exits with.
constexpr int kProbeFoundGpu = 0;
constexpr int kProbeFoundNone = 1;

enum class Way { Unknown, Gpu, Framebuffer };
Way way = Way::Unknown;  // unknown: the renderer is tried in this process

struct Picture {
    SDL_Window* window = nullptr;
    // The renderer path.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The framebuffer path: the window's surface as last drawn, where the
    // picture lies in it, and the screen column each of its columns shows.
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    SDL_Rect placed{};
    std::vector<int> columns;
};
Picture picture;

std::string Lowercase(const char* text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// True when the renderer draws through OpenGL and that OpenGL is a rasterizer on the CPU.
bool EmulatesGpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;  // the renderer's context is current
    if (!name) return false;
    const std::string lower = Lowercase(reinterpret_cast<const char*>(name));
    return std::any_of(std::begin(kSoftwareRasterizers), std::end(kSoftwareRasterizers),
                       [&](const char* rasterizer) { return lower.find(rasterizer) != std::string::npos; });
}

// A renderer the GPU accelerates, synchronised with the refresh where it can be; null when there is none.
SDL_Renderer* CreateGpuRenderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer && EmulatesGpu(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    return renderer;
}

// In the child process: whether a renderer the GPU accelerates opens on a window here.
bool GpuRendererOpens() {
    const int quiet = open("/dev/null", O_WRONLY);  // the drivers' chatter is the parent's to give
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, kStandinScreenWidth, kStandinScreenHeight, SDL_WINDOW_HIDDEN);
    return window && CreateGpuRenderer(window);
}

bool StartRenderer(SDL_Renderer* renderer) {
    picture.renderer = renderer;
    SDL_RenderSetLogicalSize(renderer, kStandinScreenWidth, kStandinScreenHeight);
    picture.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        kStandinScreenWidth, kStandinScreenHeight);
    return picture.texture != nullptr;
}

// The window's framebuffer, without SDL putting an OpenGL texture behind it.
bool StartFramebuffer() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(picture.window);
    return surface && surface->format->BytesPerPixel == kFramebufferBytesPerPixel;
}

void DrawWithRenderer(const PALETTEENTRY* palette) {
    Uint32 colours[kStandinPaletteEntries];
    for (int i = 0; i < kStandinPaletteEntries; ++i) {
        colours[i] = kOpaque | Uint32(palette[i].peRed) << 16 | Uint32(palette[i].peGreen) << 8 | palette[i].peBlue;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture.texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < kStandinScreenHeight; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
            const BYTE* source = standinScreen.pixels + y * kStandinScreenWidth;
            // Four pixels to a store: the loop is bound by its stores into the texture.
            for (int x = 0; x < kStandinScreenWidth; x += 4) {
                const Uint32 four[4] = {colours[source[x]], colours[source[x + 1]], colours[source[x + 2]],
                                        colours[source[x + 3]]};
                std::memcpy(row + x, four, sizeof four);
            }
        }
        SDL_UnlockTexture(picture.texture);
    }
    // The window may change size at any time: the whole target is cleared, which costs a GPU nothing.
    SDL_SetRenderDrawColor(picture.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(picture.renderer);
    SDL_RenderCopy(picture.renderer, picture.texture, nullptr, nullptr);
    SDL_RenderPresent(picture.renderer);
}

// The largest 4:3 rectangle in a width x height area, centred.
SDL_Rect Fit(int width, int height) {
    SDL_Rect placed{0, 0, width, height};
    if (width * kStandinScreenHeight > height * kStandinScreenWidth) {
        placed.w = height * kStandinScreenWidth / kStandinScreenHeight;
    } else {
        placed.h = width * kStandinScreenHeight / kStandinScreenWidth;
    }
    placed.x = (width - placed.w) / 2;
    placed.y = (height - placed.h) / 2;
    return placed;
}

// A new framebuffer: where the picture goes, which screen column each of its columns shows, the bars.
void PlaceOn(SDL_Surface* surface) {
    picture.surface = surface;
    picture.surfaceWidth = surface->w;
    picture.surfaceHeight = surface->h;
    picture.placed = Fit(surface->w, surface->h);
    picture.columns.resize(static_cast<size_t>(picture.placed.w));
    for (int x = 0; x < picture.placed.w; ++x) picture.columns[x] = x * kStandinScreenWidth / picture.placed.w;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
}

void DrawOnFramebuffer(const PALETTEENTRY* palette) {
    SDL_Surface* surface = SDL_GetWindowSurface(picture.window);  // a new one after a change of size
    if (!surface || surface->format->BytesPerPixel != kFramebufferBytesPerPixel) return;
    const bool fresh = surface != picture.surface || surface->w != picture.surfaceWidth ||
                       surface->h != picture.surfaceHeight;
    if (fresh) PlaceOn(surface);
    Uint32 colours[kStandinPaletteEntries];
    for (int i = 0; i < kStandinPaletteEntries; ++i) {
        colours[i] = SDL_MapRGB(surface->format, palette[i].peRed, palette[i].peGreen, palette[i].peBlue);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const SDL_Rect& placed = picture.placed;
    const size_t rowBytes = static_cast<size_t>(placed.w) * kFramebufferBytesPerPixel;
    int shownRow = -1;            // the screen row the previous picture row shows
    const Uint32* shown = nullptr;  // and that row, already converted
    for (int y = 0; y < placed.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + (placed.y + y) * surface->pitch) +
                    placed.x;
        const int screenRow = y * kStandinScreenHeight / placed.h;
        if (screenRow == shownRow) {
            std::memcpy(row, shown, rowBytes);  // a row repeated by the scale
            continue;
        }
        const BYTE* source = standinScreen.pixels + screenRow * kStandinScreenWidth;
        for (int x = 0; x < placed.w; ++x) row[x] = colours[source[picture.columns[x]]];
        shownRow = screenRow;
        shown = row;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (fresh) {
        SDL_UpdateWindowSurface(picture.window);
    } else {
        SDL_UpdateWindowSurfaceRects(picture.window, &placed, 1);
    }
}

}  // namespace

void SdlPictureChooseWay() {
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) _exit(GpuRendererOpens() ? kProbeFoundGpu : kProbeFoundNone);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return;
    way = WEXITSTATUS(status) == kProbeFoundGpu ? Way::Gpu : Way::Framebuffer;
}

bool SdlPictureStart(SDL_Window* window) {
    picture.window = window;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (way != Way::Framebuffer) {
        if (SDL_Renderer* renderer = CreateGpuRenderer(window)) return StartRenderer(renderer);
    }
    if (StartFramebuffer()) return true;
    // A framebuffer we cannot write: whatever renderer SDL has.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    return renderer && StartRenderer(renderer);
}

void SdlPictureDraw(const PALETTEENTRY* palette) {
    if (picture.texture) {
        DrawWithRenderer(palette);
    } else if (picture.window && !picture.renderer) {
        DrawOnFramebuffer(palette);
    }
}

void SdlPictureEnd() {
    if (picture.texture) SDL_DestroyTexture(picture.texture);
    if (picture.renderer) SDL_DestroyRenderer(picture.renderer);
    picture = Picture{};
}
