// Emission shapes: points, lines, rectangles, cuboids, circles and spheres
// in their four modes.

#include "render/layers/emitter_shapes.h"

#include <cmath>

#include "render/layers/emitter_random.h"

namespace LV::Render {
namespace {

// Places a new particle on the emitter's shape and gives it a starting direction. emit_from_shape
// compares the shape and mode atoms with a table interned once, then adds an offset to the
// position through one of the helpers, which treat sizes as full extents centred on it. Randomness
// comes from the caller's generator word, so the number and order of draws decide where this and
// later particles land. A shape that matches no atom draws nothing, leaving the position alone and
// the direction at (1, 0, 0).
LVAtom atom_of(const char *name) { return LVInternAtomWithCString(name, true); }

struct ShapeAtoms {
  LVAtom line = atom_of("line");
  LVAtom rectangle = atom_of("rectangle");
  LVAtom cuboid = atom_of("cuboid");
  LVAtom circle = atom_of("circle");
  LVAtom sphere = atom_of("sphere");
  LVAtom points = atom_of("points");
  LVAtom outline = atom_of("outline");
  LVAtom surface = atom_of("surface");
};

const ShapeAtoms &atoms() {
  static const ShapeAtoms a;
  return a;
}

constexpr float kTwoPi = 6.2831855f;

// Takes the same generator step as emitter_draw but keeps the raw 0 to 65535, for callers that
// scale it themselves.
uint32_t draw_bits(uint32_t &s) {
  s = s * 214013u + 2531011u;
  return s >> 16;
}

void set3(float v[3], float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

void point_on_circle(uint32_t &s, float r, float pos[3], float n[3]) {
  const float angle = (emitter_draw(s) - 0.5f) * kTwoPi;
  const float c = emitter_cosine(angle), si = emitter_sine(angle);
  pos[0] += r * c;
  pos[1] += r * si;
  set3(n, c, si, 0);
}

void point_on_sphere(uint32_t &s, float r, float pos[3], float n[3]) {
  const float azimuth = float((double(emitter_draw(s)) - 0.5) * (2 * M_PI));
  // The cosine of the polar angle, not the angle itself, is uniform over about -1 to 1; a uniform
  // angle would crowd points at the poles.
  const float polar = std::acos(float(draw_bits(s)) * 3.0518044e-5f - 1.0f);
  const float sp = emitter_sine(polar), cp = emitter_cosine(polar);
  const float sa = emitter_sine(azimuth), ca = emitter_cosine(azimuth);
  set3(n, sp * ca, sp * sa, cp);
  for (int i = 0; i < 3; ++i) pos[i] += r * n[i];
}

// Faces: origin, U, V, normal.
constexpr float kFaces[6][4][3] = {
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
};

constexpr float kC = 0.70710678f;
// Edges: origin, direction, normal.
constexpr float kEdges[12][3][3] = {
    {{0, 0, 0}, {1, 0, 0}, {0, -kC, -kC}}, {{1, 0, 0}, {0, 1, 0}, {kC, 0, -kC}},
    {{1, 1, 0}, {-1, 0, 0}, {0, kC, -kC}}, {{0, 1, 0}, {0, -1, 0}, {-kC, 0, -kC}},
    {{0, 0, 1}, {1, 0, 0}, {0, -kC, kC}},  {{1, 0, 1}, {0, 1, 0}, {kC, 0, kC}},
    {{1, 1, 1}, {-1, 0, 0}, {0, kC, kC}},  {{0, 1, 1}, {0, -1, 0}, {-kC, 0, kC}},
    {{0, 0, 0}, {0, 0, 1}, {-kC, -kC, 0}}, {{1, 0, 0}, {0, 0, 1}, {kC, -kC, 0}},
    {{1, 1, 0}, {0, 0, 1}, {kC, kC, 0}},   {{0, 1, 0}, {0, 0, 1}, {-kC, kC, 0}},
};

void point_on_cuboid_surface(uint32_t &s, const float size[3], float pos[3], float n[3]) {
  // One draw gives both the face and the place along U: 32768 scales to about 3.00005, so face 3
  // (x at its maximum) with u near 0. Faces are equally likely whatever their area.
  const float f = float(draw_bits(s)) * 9.155413e-5f;
  const float t = emitter_draw(s);
  int k = int(std::floor(f));
  // The top draw, 65535, scales to about 6, one past the last face; the clamp keeps the index
  // inside the table.
  if (k > 5) k = 5;
  const float u = f - float(k);
  for (int i = 0; i < 3; ++i) {
    pos[i] += (kFaces[k][0][i] + u * kFaces[k][1][i] + t * kFaces[k][2][i] - 0.5f) * size[i];
    n[i] = kFaces[k][3][i];
  }
}

void point_on_cuboid_outline(uint32_t &s, const float size[3], float pos[3], float n[3]) {
  const float f = float(draw_bits(s)) * 0.00018310826f;
  int k = int(std::floor(f));
  if (k > 11) k = 11;
  const float u = f - float(k);
  for (int i = 0; i < 3; ++i) {
    pos[i] += (kEdges[k][0][i] + u * kEdges[k][1][i] - 0.5f) * size[i];
    n[i] = kEdges[k][2][i];
  }
}

void rectangle_outline(uint32_t &s, float w, float h, float pos[3], float n[3]) {
  // d is a distance walked round the perimeter from the (w/2, h/2) corner, first towards -x. With
  // w = 4 and h = 2, d = 7 passes the first side (3 left) and the second (1 left), landing at (1,
  // -1) with direction (0, -1, 0).
  const float d = 2 * (w + h) * emitter_draw(s);
  if (d < w) {
    pos[0] += w / 2 - d;
    pos[1] += h / 2;
    set3(n, 0, 1, 0);
    return;
  }
  const float d1 = d - w;
  if (d1 < h) {
    pos[0] += w / 2;
    pos[1] += h / 2 - d1;
    set3(n, 1, 0, 0);
    return;
  }
  const float d2 = d1 - h;
  if (d2 < w) {
    pos[0] += w / 2 - d2;
    pos[1] -= h / 2;
    set3(n, 0, -1, 0);
    return;
  }
  pos[0] -= w / 2;
  pos[1] += h / 2 - (d2 - w);
  set3(n, -1, 0, 0);
}

// A corner of the box: each axis at minus half its size, then plus the
// size when its draw is above one half.
void corner(uint32_t &s, const float size[3], int axes, float pos[3]) {
  for (int i = 0; i < axes; ++i) pos[i] -= size[i] / 2;
  for (int i = 0; i < axes; ++i)
    if (emitter_draw(s) > 0.5f) pos[i] += size[i];
}

}  // namespace

float emitter_sine(float angle) {
  // Approximate across the range: pi/2 gives about 1.004, so directions built from it have a
  // length only near 1.
  const float s = angle * angle;
  return ((s * 0.0054653967f - 0.1534627f) * s + 0.9844168f) * angle;
}

float emitter_cosine(float angle) {
  const float s = angle * angle;
  return ((s * -0.000969668f + 0.03922769f) * s - 0.4953497f) * s + 0.99860674f;
}

void emit_from_shape(const EmissionShape &e, uint32_t &s, float pos[3], float n[3]) {
  const ShapeAtoms &a = atoms();
  const float size[3] = {e.width, e.height, e.depth};
  set3(n, 1, 0, 0);
  const bool points = e.mode == a.points, outline = e.mode == a.outline, surface = e.mode == a.surface;
  if (e.shape == a.line) {
    if (points) {
      corner(s, size, 1, pos);
    } else {
      pos[0] += emitter_centred(s, e.width);
      set3(n, 0, -1, 0);
    }
  } else if (e.shape == a.rectangle) {
    if (points) {
      corner(s, size, 2, pos);
    } else if (outline) {
      rectangle_outline(s, e.width, e.height, pos, n);
    } else {
      pos[0] += emitter_centred(s, e.width);
      pos[1] += emitter_centred(s, e.height);
    }
  } else if (e.shape == a.circle) {
    if (outline) {
      point_on_circle(s, e.width / 2, pos, n);
    } else if (!points) {
      // The square root spreads points evenly by area: with width 10, a draw of 0.25 gives radius
      // 2.5, and a quarter of the disc lies within that half radius.
      const float r = e.width / 2 * std::sqrt(emitter_draw(s));
      point_on_circle(s, r, pos, n);
      // The helper has set n outward; a filled circle sends its particles along x instead.
      set3(n, 1, 0, 0);
    }
  } else if (e.shape == a.sphere) {
    if (outline || surface) {
      point_on_sphere(s, e.width / 2, pos, n);
    } else if (!points) {
      // Volume grows with the cube of the radius, hence the cube root: a draw of 0.125 gives half
      // the full radius.
      const float r = e.width / 2 * std::pow(emitter_draw(s), 0.33333334f);
      point_on_sphere(s, r, pos, n);
      set3(n, 1, 0, 0);
    }
  } else if (e.shape == a.cuboid) {
    if (points) {
      corner(s, size, 3, pos);
    } else if (outline) {
      point_on_cuboid_outline(s, size, pos, n);
    } else if (surface) {
      point_on_cuboid_surface(s, size, pos, n);
    } else {
      for (int i = 0; i < 3; ++i) pos[i] += emitter_centred(s, size[i]);
    }
  }
}

}  // namespace LV::Render
