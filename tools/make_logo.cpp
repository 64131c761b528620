// kzr-make-logo OUT.pcx
//
// Draws the MORVATH logo from the polygons below and writes it as the
// 640x245 run-length encoded 256-colour PCX file the intro carries.
//
// The file has room for about four pixels per encoded byte, so the picture is
// shaded in horizontal runs of one colour: every colour depends on the row
// and on the letter edge a pixel is nearest to, never on its place along the
// row.
//   - face:   a chrome gradient (sky, white horizon, ground) chosen by row;
//   - bevel:  flat facets along every edge, mirroring the sky or the ground
//             and lit by the direction the edge faces;
//   - rim:    a bright line along the outermost pixels of each letter;
//   - shadow: the letters moved down and to the right, in flat steps of
//             darkness that soften its edge;
//   - glints: four-pointed stars on three top corners.
// Only rows 0..219 are drawn: the rows under them are covered on screen by
// the scroller and the background. The encoded data is padded to the exact
// file size by sending the last background pixels of the image as runs of one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kzr_version.h"
#include "tools/common/made_file.h"

namespace {

const Program kMaker = {"kzr-make-logo", KZR_VERSION,
                        "usage: kzr-make-logo OUT.pcx\n"
                        "Draws the logo and writes it as the 640x245 256-colour PCX file the intro carries.\n",
                        2};

// ---------------------------------------------------------------- the file

constexpr int imageWidth = 640;
constexpr int imageHeight = 245;
constexpr int drawnRows = 220;
constexpr int headerSize = 128;
constexpr int paletteSize = 768;
constexpr uint8_t paletteMarker = 12;
constexpr int fileSize = 40470;
constexpr int dataSize = fileSize - headerSize - 1 - paletteSize;

constexpr int maxRunLength = 63;
constexpr uint8_t countFlag = 0xC0;  // a byte with both top bits set is a count
constexpr int firstCountByte = 192;

// ------------------------------------------------------------ palette map

// Entries 0..86 are black (86 is the background); 255 is the scroller's
// white and stays out of the picture. Colours that often stand as single
// pixels lie below 192, where such a pixel encodes as one literal byte; the
// face ramp, drawn in long runs, takes 192..254.
constexpr int background = 86;
constexpr int white = 255;

constexpr int lightLevels = 6;  // bevel brightness steps by the way an edge faces
constexpr int bevelBands = 16;  // bevel colour bands from the cap line to the base line
constexpr int bevelBase = 87;
constexpr int rimLevels = 4;
constexpr int rimBase = bevelBase + lightLevels * bevelBands;
constexpr int shadowSteps = 4;  // from the core out to the softest edge
constexpr int shadowBase = rimBase + rimLevels;
constexpr int glintWhite = shadowBase + shadowSteps;
constexpr int faceBase = firstCountByte;
constexpr int faceLevels = white - faceBase;
static_assert(glintWhite < faceBase);

// A glint is drawn in the rim's two brightest colours, white at its centre.
constexpr int glintLevels = 3;
constexpr uint8_t glintColours[glintLevels] = {rimBase + rimLevels - 2, rimBase + rimLevels - 1, glintWhite};

// ---------------------------------------------------------------- letters

// Letters are drawn in design units, y down, from the cap line at 0 to the
// base line at capHeight. Each letter is a set of closed contours filled
// even-odd, so an inner contour cuts a counter.
constexpr int capHeight = 170;

struct Point {
  int x, y;
};

using Contours = std::vector<std::vector<Point>>;

const Contours letterM = {{{0, 12}, {12, 0}, {34, 0}, {52, 62}, {70, 0}, {92, 0}, {104, 12}, {104, 170},
                           {76, 170}, {76, 64}, {60, 118}, {44, 118}, {28, 64}, {28, 170}, {0, 170}}};
const Contours letterO = {{{0, 22}, {22, 0}, {62, 0}, {84, 22}, {84, 148}, {62, 170}, {22, 170}, {0, 148}},
                          {{28, 36}, {36, 28}, {48, 28}, {56, 36}, {56, 134}, {48, 142}, {36, 142}, {28, 134}}};
const Contours letterR = {{{0, 0}, {58, 0}, {80, 22}, {80, 76}, {64, 92}, {82, 170}, {52, 170}, {36, 98},
                           {28, 98}, {28, 170}, {0, 170}},
                          {{28, 26}, {48, 26}, {52, 30}, {52, 68}, {48, 72}, {28, 72}}};
const Contours letterV = {{{0, 0}, {28, 0}, {42, 118}, {56, 0}, {84, 0}, {58, 170}, {26, 170}}};
const Contours letterA = {{{28, 0}, {60, 0}, {88, 170}, {60, 170}, {56, 138}, {32, 138}, {28, 170}, {0, 170}},
                          {{44, 34}, {53, 112}, {35, 112}}};
const Contours letterT = {{{0, 0}, {76, 0}, {76, 28}, {52, 28}, {52, 170}, {24, 170}, {24, 28}, {0, 28}}};
const Contours letterH = {{{0, 0}, {28, 0}, {28, 70}, {52, 70}, {52, 0}, {80, 0}, {80, 170}, {52, 170},
                           {52, 98}, {28, 98}, {28, 170}, {0, 170}}};

const Contours* const logoLetters[] = {&letterM, &letterO, &letterR, &letterV, &letterA, &letterT, &letterH};
constexpr int glintLetters[] = {0, 3, 6};  // M, V and H get a glint on their first corner
constexpr int glintRadius = 16;
constexpr int glintSpread = 3;  // largest |dx| * |dy| on the star: keeps its rays thin
constexpr int glintInset = 3;  // pixels from the corner into the letter

// ----------------------------------------------------------------- layout

constexpr int subpixel = 16;        // image coordinates are kept in 1/16 pixel
constexpr int logoTop = 13;         // image row of the cap line
constexpr int letterHeight = 190;   // pixels from the cap line to the base line
constexpr int widthNum = 31;        // pixels per design unit across
constexpr int widthDen = 32;
constexpr int slantNum = 1;         // italic: x moves right by 1/7 pixel per pixel up
constexpr int slantDen = 7;
constexpr int letterGap = 8;        // least horizontal gap between neighbours, design units
constexpr int shadowDx = 6;         // shadow offset, pixels
constexpr int shadowDy = 8;
constexpr int shadowSoft = 1;       // pixels of each step that softens the shadow's edge
constexpr int shadowReach = (shadowSteps - 1) * shadowSoft;  // pixels the soft edge reaches out

// Even-odd test of the point (px, py) against contours.
bool Inside(const Contours& contours, int64_t px, int64_t py) {
  bool inside = false;
  for (const auto& contour : contours) {
    size_t n = contour.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      int64_t xi = contour[i].x, yi = contour[i].y, xj = contour[j].x, yj = contour[j].y;
      if ((yi > py) == (yj > py)) continue;
      // px left of the crossing at xi + (py - yi)(xj - xi)/(yj - yi), without dividing
      int64_t lhs = (px - xi) * (yj - yi);
      int64_t rhs = (py - yi) * (xj - xi);
      if (yj > yi ? lhs < rhs : lhs > rhs) inside = !inside;
    }
  }
  return inside;
}

// Integer division rounding toward minus infinity.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Leftmost and rightmost filled design unit of a letter in every design row
// (-1 in an empty row), sampled at the centres of the units.
struct RowExtent {
  int left = -1, right = -1;
};

std::vector<RowExtent> DesignExtents(const Contours& letter) {
  Contours doubled = letter;  // twice the size, so that unit centres are whole numbers
  int width = 0;
  for (auto& contour : doubled)
    for (Point& p : contour) {
      width = std::max(width, p.x);
      p = {2 * p.x, 2 * p.y};
    }
  std::vector<RowExtent> rows(capHeight);
  for (int y = 0; y < capHeight; y++)
    for (int x = 0; x < width; x++) {
      if (!Inside(doubled, 2 * x + 1, 2 * y + 1)) continue;
      if (rows[y].left < 0) rows[y].left = x;
      rows[y].right = x;
    }
  return rows;
}

// Design x of every letter: each as close to those before as the gap
// allows in every row, so that pairs like VA and AT tuck together. The last
// element is the right end of the word.
std::vector<int> SpaceLetters() {
  std::vector<int> origins;
  std::vector<int> reach(capHeight, 0);  // rightmost unit drawn so far, per row
  for (const Contours* letter : logoLetters) {
    std::vector<RowExtent> rows = DesignExtents(*letter);
    int origin = 0;
    if (!origins.empty())
      for (int y = 0; y < capHeight; y++)
        if (rows[y].left >= 0) origin = std::max(origin, reach[y] + 1 + letterGap - rows[y].left);
    for (int y = 0; y < capHeight; y++)
      if (rows[y].left >= 0) reach[y] = std::max(reach[y], origin + rows[y].right);
    origins.push_back(origin);
  }
  origins.push_back(*std::max_element(reach.begin(), reach.end()) + 1);
  return origins;
}

// Design units, the letter's origin among them, to image subpixels: scaled,
// slanted and moved right by `left` pixels.
Point ToImage(Point design, int originX, int left) {
  int64_t y = FloorDiv(int64_t(design.y) * subpixel * letterHeight, capHeight);
  int64_t x = left * subpixel + FloorDiv(int64_t(design.x + originX) * subpixel * widthNum, widthDen) +
              FloorDiv((letterHeight * subpixel - y) * slantNum, slantDen);
  return {int(x), int(y + logoTop * subpixel)};
}

struct Edge {
  double ax, ay, bx, by;  // image pixels
  double nx, ny;          // unit normal pointing out of the letter
};

struct Shape {
  Contours contours;  // image subpixels
  std::vector<Edge> edges;
  int minX, maxX;  // pixel columns spanned
};

Shape PlaceLetter(const Contours& letter, int originX, int left) {
  Shape shape{{}, {}, imageWidth, 0};
  for (const auto& contour : letter) {
    std::vector<Point> placed;
    for (Point p : contour) {
      Point q = ToImage(p, originX, left);
      placed.push_back(q);
      shape.minX = std::min(shape.minX, int(FloorDiv(q.x, subpixel)));
      shape.maxX = std::max(shape.maxX, int(FloorDiv(q.x, subpixel)) + 1);
    }
    shape.contours.push_back(placed);
  }
  for (const auto& contour : shape.contours) {
    for (size_t k = 0; k < contour.size(); k++) {
      Point a = contour[k], b = contour[(k + 1) % contour.size()];
      Edge e{double(a.x) / subpixel, double(a.y) / subpixel, double(b.x) / subpixel, double(b.y) / subpixel, 0, 0};
      double dx = e.bx - e.ax, dy = e.by - e.ay, length = std::sqrt(dx * dx + dy * dy);
      e.nx = dy / length;
      e.ny = -dx / length;
      // The normal points out when a point a quarter pixel along it from the
      // middle of the edge lies outside.
      int64_t mx = (int64_t(a.x) + b.x) / 2 + std::lround(e.nx * subpixel / 4);
      int64_t my = (int64_t(a.y) + b.y) / 2 + std::lround(e.ny * subpixel / 4);
      if (Inside(shape.contours, mx, my)) {
        e.nx = -e.nx;
        e.ny = -e.ny;
      }
      shape.edges.push_back(e);
    }
  }
  return shape;
}

// The letters, spaced and centred with their shadow.
std::vector<Shape> LayOutLetters() {
  std::vector<int> origins = SpaceLetters();
  int width = origins.back() * widthNum / widthDen + letterHeight * slantNum / slantDen + shadowDx + shadowReach;
  int left = (imageWidth - width) / 2;
  std::vector<Shape> shapes;
  for (size_t i = 0; i < std::size(logoLetters); i++) shapes.push_back(PlaceLetter(*logoLetters[i], origins[i], left));
  return shapes;
}

std::vector<Shape> Shifted(std::vector<Shape> shapes, int dx, int dy) {
  for (Shape& s : shapes) {
    for (auto& contour : s.contours)
      for (Point& p : contour) p = {p.x + dx * subpixel, p.y + dy * subpixel};
    for (Edge& e : s.edges) {
      e.ax += dx, e.bx += dx;
      e.ay += dy, e.by += dy;
    }
    s.minX += dx;
    s.maxX += dx;
  }
  return shapes;
}

// ---------------------------------------------------------------- shading

bool InsideAny(const std::vector<Shape>& shapes, int64_t sx, int64_t sy) {
  for (const Shape& shape : shapes)
    if (Inside(shape.contours, sx, sy)) return true;
  return false;
}

struct Nearest {
  double distance;     // pixels
  const Edge* edge;    // none when no edge lies within the reach asked for
};

// Nearest edge to the point (x, y), in pixels, looking only at shapes within
// reach of it. Points as near to two edges through a corner go to the edge
// whose line is nearer, which splits the facets along the corner's bisector.
Nearest NearestEdge(const std::vector<Shape>& shapes, double x, double y, double reach) {
  const Edge* best = nullptr;
  double bestSquare = 0, bestLine = 0;
  for (const Shape& shape : shapes) {
    if (x < shape.minX - reach || x > shape.maxX + reach) continue;
    for (const Edge& e : shape.edges) {
      double dx = e.bx - e.ax, dy = e.by - e.ay;
      double px = x - e.ax, py = y - e.ay;
      double length2 = dx * dx + dy * dy;
      double along = (px * dx + py * dy) / length2;
      double cross = px * dy - py * dx;
      double line = cross * cross / length2;
      double qx = x - e.bx, qy = y - e.by;
      double square = along <= 0 ? px * px + py * py : along >= 1 ? qx * qx + qy * qy : line;
      if (!best || square < bestSquare || (square == bestSquare && line < bestLine)) {
        best = &e;
        bestSquare = square;
        bestLine = line;
      }
    }
  }
  return {best ? std::sqrt(bestSquare) : 0, best};
}

constexpr double rimWidth = 1.6;    // pixels
constexpr double bevelWidth = 7.5;  // pixels, rim included

// Brightness 0..1 of a bevel facet along an edge: the facet leans 45 degrees
// out along the edge's normal; the light comes from the upper left, in front.
double FacetLight(const Edge& e) {
  const double lx = -0.45, ly = -0.6, lz = 0.66;  // unit vector toward the light
  return std::clamp((e.nx * lx + e.ny * ly + lz) / std::sqrt(2.0), 0.0, 1.0);
}

// Which of `bands` equal parts of the letter height the row lies in.
int Band(int row, int bands) { return std::clamp((row - logoTop) * bands / letterHeight, 0, bands - 1); }

int Level(double light, int levels) { return std::clamp(int(light * levels), 0, levels - 1); }

uint8_t LetterColour(const std::vector<Shape>& letters, int x, int y) {
  Nearest n = NearestEdge(letters, x + 0.5, y + 0.5, bevelWidth);
  double light = FacetLight(*n.edge);
  if (n.distance < rimWidth) return uint8_t(rimBase + Level(light, rimLevels));
  if (n.distance < bevelWidth) return uint8_t(bevelBase + Level(light, lightLevels) * bevelBands + Band(y, bevelBands));
  return uint8_t(faceBase + Band(y, faceLevels));
}

// Step 0 covers the shadow more than one step in from its edge, the others
// follow outward one step wide each (the first straddles the edge).
uint8_t ShadowColour(const std::vector<Shape>& shadows, int x, int y, bool inside) {
  Nearest n = NearestEdge(shadows, x + 0.5, y + 0.5, shadowSoft * shadowSteps);
  if (!n.edge) return background;
  double depth = inside ? n.distance : -n.distance;
  int step = std::max(0, int(std::floor((shadowSoft - depth) / shadowSoft)));
  return step < shadowSteps ? uint8_t(shadowBase + step) : background;
}

struct Glint {
  int x, y;
};

// Brightest glint level at (x, y), or -1: four thin rays fading out from a
// fat centre.
int GlintLevel(const std::vector<Glint>& glints, int x, int y) {
  int best = -1;
  for (const Glint& g : glints) {
    int dx = std::abs(x - g.x), dy = std::abs(y - g.y);
    if (dx > glintRadius || dy > glintRadius || dx * dy > glintSpread) continue;
    best = std::max(best, glintLevels - 1 - (dx + dy) * glintLevels / (glintRadius + 1));
  }
  return best;
}

std::vector<uint8_t> DrawLogo() {
  std::vector<Shape> letters = LayOutLetters();
  std::vector<Shape> shadows = Shifted(letters, shadowDx, shadowDy);
  std::vector<Glint> glints;
  for (int i : glintLetters) {
    Point corner = letters[i].contours[0][0];
    glints.push_back({corner.x / subpixel + glintInset, corner.y / subpixel + glintInset});
  }

  std::vector<uint8_t> pixels(imageWidth * imageHeight, background);
  for (int y = 0; y < drawnRows; y++) {
    for (int x = 0; x < imageWidth; x++) {
      int64_t sx = int64_t(x) * subpixel + subpixel / 2, sy = int64_t(y) * subpixel + subpixel / 2;
      uint8_t& out = pixels[y * imageWidth + x];
      out = InsideAny(letters, sx, sy) ? LetterColour(letters, x, y)
                                       : ShadowColour(shadows, x, y, InsideAny(shadows, sx, sy));
      int g = GlintLevel(glints, x, y);
      if (g >= 0) out = glintColours[g];
    }
  }
  return pixels;
}

// ---------------------------------------------------------------- palette

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

// Chrome at height t (0 the cap line, 1 the base line): a deep blue sky
// brightening to a white horizon a little below the middle, then dark ground
// warming to pale gold at the foot.
Rgb Chrome(double t) {
  struct Stop {
    double t;
    Rgb colour;
  };
  static const Stop stops[] = {
      {0.00, {30, 50, 140}}, {0.30, {90, 140, 230}}, {0.52, {220, 240, 255}}, {0.545, {255, 255, 255}},
      {0.55, {40, 24, 40}},  {0.70, {130, 70, 60}},  {0.88, {230, 160, 90}},  {1.00, {255, 230, 170}},
  };
  t = std::clamp(t, 0.0, 1.0);
  size_t i = 1;
  while (i + 1 < std::size(stops) && t > stops[i].t) i++;
  return Mix(stops[i - 1].colour, stops[i].colour, (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t));
}

uint8_t Channel(double v) { return uint8_t(std::clamp(int(v + 0.5), 0, 255)); }

void SetEntry(std::vector<uint8_t>& palette, int index, Rgb c) {
  palette[3 * index] = Channel(c.r);
  palette[3 * index + 1] = Channel(c.g);
  palette[3 * index + 2] = Channel(c.b);
}

// Entry centres: level or band k of n stands for (k + 0.5) / n.
double Centre(int k, int n) { return (k + 0.5) / n; }

constexpr double mirrorReach = 0.3;   // of the letter height, between the darkest and the brightest facet
constexpr double darkestFacet = 0.35;  // brightness of a facet facing away from the light
constexpr double brightestFacet = 1.1; // and of one facing it
constexpr double shine = 0.45;         // white added to the brightest facet

std::vector<uint8_t> BuildPalette() {
  std::vector<uint8_t> palette(paletteSize, 0);
  const Rgb whiteRgb{255, 255, 255};
  const Rgb rimDark{50, 110, 230};
  const Rgb shadow[shadowSteps] = {{30, 18, 62}, {22, 13, 46}, {14, 8, 30}, {7, 4, 15}};

  for (int k = 0; k < faceLevels; k++) SetEntry(palette, faceBase + k, Chrome(Centre(k, faceLevels)));
  for (int level = 0; level < lightLevels; level++) {
    double light = Centre(level, lightLevels);
    for (int band = 0; band < bevelBands; band++) {
      // A facet turned up mirrors the sky above the face beside it, one
      // turned down the ground below; the lit ones shine, the others darken.
      Rgb mirrored = Chrome(Centre(band, bevelBands) + mirrorReach * (0.5 - light));
      Rgb lit = Mix(Scale(mirrored, darkestFacet + (brightestFacet - darkestFacet) * light), whiteRgb, shine * light * light);
      SetEntry(palette, bevelBase + level * bevelBands + band, lit);
    }
  }
  for (int level = 0; level < rimLevels; level++)
    SetEntry(palette, rimBase + level, Mix(rimDark, whiteRgb, Centre(level, rimLevels)));
  for (int s = 0; s < shadowSteps; s++) SetEntry(palette, shadowBase + s, shadow[s]);
  SetEntry(palette, glintWhite, whiteRgb);
  SetEntry(palette, white, whiteRgb);
  return palette;
}

// --------------------------------------------------------------- encoding

void PutRun(std::vector<uint8_t>& out, uint8_t value, int length) {
  if (length == 1 && value < firstCountByte) {
    out.push_back(value);
  } else {
    out.push_back(uint8_t(countFlag | length));
    out.push_back(value);
  }
}

// Encodes the image line by line in runs of at most 63 pixels that never
// leave their line, except that the image's last `tail` pixels go as runs of
// one each.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int tail) {
  std::vector<uint8_t> out;
  int firstAlone = imageWidth * imageHeight - tail;
  for (int y = 0; y < imageHeight; y++) {
    const uint8_t* line = &pixels[y * imageWidth];
    int runsEnd = std::clamp(firstAlone - y * imageWidth, 0, imageWidth);
    int x = 0;
    while (x < runsEnd) {
      int length = 1;
      while (x + length < runsEnd && length < maxRunLength && line[x + length] == line[x]) length++;
      PutRun(out, line[x], length);
      x += length;
    }
    for (; x < imageWidth; x++) PutRun(out, line[x], 1);
  }
  return out;
}

// Encodes with the smallest tail that fills the data stretch exactly. The
// size never shrinks as the tail grows, and grows by at most one byte a pixel
// while the tail is background, so a binary search finds it.
bool EncodeExact(const std::vector<uint8_t>& pixels, std::vector<uint8_t>& data) {
  int low = 0, high = imageWidth * imageHeight;
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (int(Encode(pixels, middle).size()) < dataSize)
      low = middle + 1;
    else
      high = middle;
  }
  data = Encode(pixels, low);
  return int(data.size()) == dataSize;
}

void Put16(std::vector<uint8_t>& out, int offset, int value) {
  out[offset] = uint8_t(value & 0xFF);
  out[offset + 1] = uint8_t(value >> 8);
}

std::vector<uint8_t> Header() {
  std::vector<uint8_t> h(headerSize, 0);
  h[0] = 10;  // manufacturer
  h[1] = 5;   // version with the 256-colour palette at the end
  h[2] = 1;   // run-length encoded
  h[3] = 8;   // bits per pixel
  Put16(h, 8, imageWidth - 1);
  Put16(h, 10, imageHeight - 1);
  Put16(h, 12, 72);  // dots per inch
  Put16(h, 14, 72);
  h[65] = 1;  // planes
  Put16(h, 66, imageWidth);
  Put16(h, 68, 1);  // palette info: colour
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  if (int code = TakeMakerOperands(kMaker, argc, argv, 1, "the output file", &operands); code >= 0) return code;
  std::vector<uint8_t> pixels = DrawLogo();
  int needed = int(Encode(pixels, 0).size());
  std::vector<uint8_t> data;
  if (!EncodeExact(pixels, data)) {
    std::fprintf(stderr, "kzr-make-logo: the picture needs %d bytes, more than the %d there are\n", needed, dataSize);
    return 1;
  }
  std::vector<uint8_t> file = Header();
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(paletteMarker);
  std::vector<uint8_t> palette = BuildPalette();
  file.insert(file.end(), palette.begin(), palette.end());

  if (!WriteMadeFile(kMaker.name, operands[0], file)) return 1;
  std::printf("%s: %zu bytes; the picture takes %d of the %d data bytes before padding\n", operands[0].c_str(),
              file.size(), needed, dataSize);
  return 0;
}
