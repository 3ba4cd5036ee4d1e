// The particle step against a plain scalar transcription of its rules,
// written apart from the step (same generator, same order of draws): every
// particle of every list compared after each frame, for each emission
// shape and mode, with sub-cells, forwards and backwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/layers/emitter_layer.h"

namespace {

using namespace LV::Render;

LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

// ---- The transcription -------------------------------------------------

struct RCellDesc {
  // The fixtures fill k by name, build copies it whole into a real cell, and make, advance and
  // cells read it by literal index (k[0] rate, k[1] lifetime, k[2] its range). Those literals have
  // to follow the enum's order.
  float k[EmitterCell::kParameterCount];
  std::vector<RCellDesc> subs;
};

struct RCells;
// A slot is free when life is 0; cells and compare both rely on that mark. Slots are
// value-initialised when a list grows, so new ones start free and with a null cells pointer.
struct RParticle {
  double birth = 0;
  float age = 0, life = 0;
  float pos[4], vel[4], col[4];
  float scale, scale_speed, angle, spin;
  std::vector<struct RList>* cells = nullptr;  // owned, sub-cell lists
};

// next is the time of the coming birth and count the number of slots whose life is not 0. The size
// of slots matters too, since compare checks it against the real capacity.
struct RList {
  double next = 0;
  uint32_t count = 0;
  std::vector<RParticle> slots;
};

// Three fields are shared by the whole step: s, whose value depends on how many draws came before;
// forward, set by frame and read by cells and make; and largest, reset by frame and raised by
// advance.
struct Ref_ {
  uint32_t s;
  float lp[EmitterLayer::kParameterCount];
  std::string shape, mode;
  bool forward = true;
  double last = -1;
  float largest = 0;

  // A linear congruential step modulo 2^32, of which the upper 16 bits are used. The factor is
  // about 1/65535, so results run from 0 to about 1 with both ends reachable.
  float draw() {
    s = s * 214013u + 2531011u;
    return float(s >> 16) * 1.5259022e-5f;
  }
  // Moves the generator on exactly as draw does but returns the raw 0 to 65535, for callers that
  // scale it in one multiplication of their own.
  uint32_t bits() {
    s = s * 214013u + 2531011u;
    return s >> 16;
  }
  // A zero range takes no draw, so whether a range is zero shifts the random numbers of everything
  // made afterwards. A range of 5 gives -2.5 to 2.5.
  float centred(float r) { return r == 0 ? 0 : (draw() - 0.5f) * r; }

  // Polynomials stand in for the library sine and cosine, meant for angles from -π to π. They are
  // slightly off, for instance cosine(0) is 0.99860674, and std::cos here would break the match.
  static float sine(float a) {
    float q = a * a;
    return ((q * 0.0054653967f - 0.1534627f) * q + 0.9844168f) * a;
  }
  static float cosine(float a) {
    float q = a * a;
    return ((q * -0.000969668f + 0.03922769f) * q - 0.4953497f) * q + 0.99860674f;
  }

  // Rodrigues' formula: v turned by the rotation taking axis a onto n.
  static void rotate(float n[3], const float v[3], const float a[3]) {
    // n is both the target axis and the result, so what is needed from it (d and the cross
    // product) is taken before n is written.
    double d = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    if (std::fabs(d - 1) <= 1e-5) {
      for (int i = 0; i < 3; ++i) n[i] = v[i];
      return;
    }
    double c[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
    double l2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (l2 > 1e-5) {
      double l = std::sqrt(l2), k[3] = {c[0] / l, c[1] / l, c[2] / l};
      // The shape normals are only nearly of unit length, so d is held to -1 to 1 before acos,
      // which would otherwise give NaN.
      double th = std::acos(std::fmax(-1.0, std::fmin(1.0, d))), ct = std::cos(th), st = std::sin(th);
      double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
      double kx[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
      for (int i = 0; i < 3; ++i) n[i] = float(v[i] * ct + kx[i] * st + k[i] * kv * (1 - ct));
      return;
    }
    // Reached when the cross product vanishes without d being close to 1, as for opposite axes:
    // there is no rotation axis to normalise, so v is negated.
    for (int i = 0; i < 3; ++i) n[i] = -v[i];
  }

  // p arrives holding the emitter's centre and is moved from there; n gets the emission normal, +X
  // unless a branch sets it. A shape that matches no branch, such as "point", leaves p alone and
  // takes no draw.
  void shape_place(float p[3], float n[3]) {
    float W = lp[EmitterLayer::kSizeWidth], H = lp[EmitterLayer::kSizeHeight], D = lp[EmitterLayer::kDepth];
    float sz[3] = {W, H, D};
    n[0] = 1, n[1] = 0, n[2] = 0;
    auto circle = [&](float r) {
      float a = (draw() - 0.5f) * 6.2831855f;
      p[0] += r * cosine(a);
      p[1] += r * sine(a);
      n[0] = cosine(a), n[1] = sine(a), n[2] = 0;
    };
    auto sphere = [&](float r) {
      float az = float((double(draw()) - 0.5) * (2 * M_PI));
      // The cosine of the polar angle is what is uniform, from -1 to 1, which spreads points
      // evenly over the sphere's area instead of crowding them at the poles. The azimuth is drawn
      // first.
      float po = std::acos(float(bits()) * 3.0518044e-5f - 1.0f);
      n[0] = sine(po) * cosine(az), n[1] = sine(po) * sine(az), n[2] = cosine(po);
      for (int i = 0; i < 3; ++i) p[i] += r * n[i];
    };
    if (shape == "line") {
      if (mode == "points") {
        p[0] -= W / 2;
        if (draw() > 0.5f) p[0] += W;
      } else {
        p[0] += centred(W);
        n[0] = 0, n[1] = -1;
      }
    } else if (shape == "rectangle") {
      if (mode == "points") {
        p[0] -= W / 2, p[1] -= H / 2;
        if (draw() > 0.5f) p[0] += W;
        if (draw() > 0.5f) p[1] += H;
      } else if (mode == "outline") {
        // One draw picks a distance along the perimeter: top, right, bottom, then left. With W =
        // 80 and H = 40 it reaches 240; d = 100 passes the top's 80, leaves 20 of the right side's
        // 40, and lands at x = +40, y = 0.
        float d = 2 * (W + H) * draw();
        if (d < W) {
          p[0] += W / 2 - d, p[1] += H / 2, n[0] = 0, n[1] = 1;
        } else if (d - W < H) {
          p[0] += W / 2, p[1] += H / 2 - (d - W);
        } else if (d - W - H < W) {
          p[0] += W / 2 - (d - W - H), p[1] -= H / 2, n[0] = 0, n[1] = -1;
        } else {
          p[0] -= W / 2, p[1] += H / 2 - (d - W - H - W), n[0] = -1;
        }
      } else {
        p[0] += centred(W);
        p[1] += centred(H);
      }
    } else if (shape == "circle") {
      if (mode == "outline") {
        circle(W / 2);
      } else if (mode != "points") {
        // The square root makes the density even over the disc's area. The radius is an argument,
        // so its draw comes before the angle's inside circle. The normal is then put back to +X,
        // because filled modes don't emit outwards.
        circle(W / 2 * std::sqrt(draw()));
        n[0] = 1, n[1] = 0;
      }
    } else if (shape == "sphere") {
      if (mode == "outline" || mode == "surface") {
        sphere(W / 2);
      } else if (mode != "points") {
        // The cube root does for volume what the square root does for the disc: without it points
        // would gather at the centre.
        sphere(W / 2 * std::pow(draw(), 0.33333334f));
        n[0] = 1, n[1] = 0, n[2] = 0;
      }
    } else if (shape == "cuboid") {
      if (mode == "points") {
        for (int i = 0; i < 3; ++i) p[i] -= sz[i] / 2;
        for (int i = 0; i < 3; ++i)
          if (draw() > 0.5f) p[i] += sz[i];
      } else if (mode == "outline") {
        static const float c = 0.70710678f;
        // Rows hold a corner of the unit cube, the direction of the edge leaving it, and the
        // normal halfway between the two faces that meet there.
        static const float E[12][9] = {
            {0, 0, 0, 1, 0, 0, 0, -c, -c},  {1, 0, 0, 0, 1, 0, c, 0, -c}, {1, 1, 0, -1, 0, 0, 0, c, -c},
            {0, 1, 0, 0, -1, 0, -c, 0, -c}, {0, 0, 1, 1, 0, 0, 0, -c, c}, {1, 0, 1, 0, 1, 0, c, 0, c},
            {1, 1, 1, -1, 0, 0, 0, c, c},   {0, 1, 1, 0, -1, 0, -c, 0, c}, {0, 0, 0, 0, 0, 1, -c, -c, 0},
            {1, 0, 0, 0, 0, 1, c, -c, 0},   {1, 1, 0, 0, 0, 1, c, c, 0},   {0, 1, 0, 0, 0, 1, -c, c, 0}};
        // One number picks both the edge and the place on it. For 30000, f is about 5.493: edge 5,
        // 0.493 of the way along. The largest value scales to about 12, which the clamp keeps on
        // edge 11.
        float f = float(bits()) * 0.00018310826f;
        int k = std::min(int(std::floor(f)), 11);
        float t = f - float(k);
        for (int i = 0; i < 3; ++i) p[i] += (E[k][i] + t * E[k][3 + i] - 0.5f) * sz[i], n[i] = E[k][6 + i];
      } else if (mode == "surface") {
        // Rows hold a corner, the two sides that span the face, and its outward normal.
        static const float F[6][12] = {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1},
                                       {0, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0},
                                       {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0}};
        // The integer part picks the face and the fraction is u; v needs a second draw. Faces are
        // equally likely whatever their area.
        float f = float(bits()) * 9.155413e-5f;
        float v = draw();
        int k = std::min(int(std::floor(f)), 5);
        float u = f - float(k);
        for (int i = 0; i < 3; ++i)
          p[i] += (F[k][i] + u * F[k][3 + i] + v * F[k][6 + i] - 0.5f) * sz[i], n[i] = F[k][9 + i];
      } else {
        for (int i = 0; i < 3; ++i) p[i] += centred(sz[i]);
      }
    }
  }

  // The order of draws is lifetime, placement, cone, speed, scale, spin, then the four colour
  // channels; moving one changes all that follow. b is moved on by interval even if the caller
  // then rejects the particle, so catching up makes progress.
  void make(RParticle& p, const RCellDesc& c, const RParticle* parent, double& b, float interval) {
    const float* k = c.k;
    float life = (k[1] + centred(k[2])) * lp[EmitterLayer::kLifetime];
    float n[3] = {1, 0, 0}, inh, col[4] = {1, 1, 1, 1};
    if (parent) {
      for (int i = 0; i < 4; ++i) p.pos[i] = parent->pos[i], col[i] = parent->col[i];
      inh = parent->scale;
      p.angle = parent->angle;
      float l = std::sqrt(parent->vel[0] * parent->vel[0] + parent->vel[1] * parent->vel[1] +
                          parent->vel[2] * parent->vel[2]);
      // A sub-particle uses its parent's direction of travel as its normal. A parent at rest has
      // none, and dividing by zero is avoided by keeping +X.
      if (l > 0)
        for (int i = 0; i < 3; ++i) n[i] = parent->vel[i] / l;
    } else {
      p.pos[0] = lp[2], p.pos[1] = lp[3], p.pos[2] = lp[4];
      shape_place(p.pos, n);
      inh = lp[EmitterLayer::kScale];
      p.angle = 0;
    }
    p.pos[3] = 1;
    // With both angles zero this is +X, the axis that rotate carries onto the normal. k[4] turns
    // it within the XY plane and a positive k[3] tilts it towards -Z.
    float d[3] = {std::cos(k[4]) * std::cos(k[3]), std::sin(k[4]) * std::cos(k[3]), -std::sin(k[3])};
    const float X[3] = {1, 0, 0}, Z[3] = {0, 0, 1};
    rotate(n, d, X);
    if (k[5] != 0) {
      float u1 = draw(), u2 = draw();
      // k[5] is the full opening of the cone, so 0.8 allows up to 0.4 radians off the axis. The
      // cosine is uniform between 1 and cos(k[5]/2), giving an even spread over the cap. The
      // vector is built around +Z and then turned onto n.
      float al = (u1 - 0.5f) * 6.2831855f, be = std::acos(u2 * (std::cos(k[5] / 2) - 1) + 1);
      float v[3] = {std::cos(al) * std::sin(be), std::sin(al) * std::sin(be), std::cos(be)};
      rotate(n, v, Z);
    }
    float speed = (k[6] + centred(k[7])) * lp[EmitterLayer::kVelocity];
    for (int i = 0; i < 3; ++i) p.vel[i] = speed * n[i];
    p.vel[3] = 0;
    // inh is the parent's scale, or the layer's scale for a top-level particle, which therefore
    // carries the layer's scale twice: 2 with a cell scale of 1 starts it at 4.
    p.scale = inh * lp[EmitterLayer::kScale] * (k[11] + centred(k[12]));
    p.scale_speed = k[13];
    p.spin = k[14] * lp[EmitterLayer::kSpin] + centred(k[15] * lp[EmitterLayer::kSpin]);
    for (int i = 0; i < 4; ++i) p.col[i] = col[i] * (k[16 + i] + centred(k[20 + i]));
    p.cells = nullptr;
    // Backwards, b is the moment of death, so the particle appears at the end of its life and
    // grows younger. With b = 2 and life = 0.4 it spans 2 to 2.4 forwards and 1.6 to 2 backwards.
    double birth = forward ? b : b - life, end = forward ? b + life : b;
    b += interval;
    p.birth = birth;
    p.age = 0;
    p.life = float(end - birth);
  }

  static void free_lists(std::vector<RList>*& lists) {
    if (!lists) return;
    for (RList& l : *lists)
      for (RParticle& p : l.slots) free_lists(p.cells);
    delete lists;
    lists = nullptr;
  }

  // Counts one level only. That is enough because cells keeps a particle in its list while its own
  // sub-lists have live particles.
  static uint32_t live(const std::vector<RList>* lists) {
    uint32_t n = 0;
    if (lists)
      for (const RList& l : *lists) n += l.count;
    return n;
  }

  // dt is negative when time runs backwards. Position uses the velocity from before this step's
  // acceleration: velocity 20, acceleration -9 and dt 0.5 give a move of 10 and a new velocity of
  // 15.5. Swapping the loops would change it.
  void advance(RParticle& p, float a, const RCellDesc& c) {
    float dt = a - p.age;
    p.age = a;
    for (int i = 0; i < 4; ++i) p.pos[i] += p.vel[i] * dt;
    for (int i = 0; i < 3; ++i) p.vel[i] += c.k[8 + i] * dt;
    for (int i = 0; i < 4; ++i) p.col[i] += c.k[24 + i] * dt;
    p.scale += p.scale_speed * dt;
    p.angle += p.spin * dt;
    largest = std::max(largest, p.scale);
    if (!c.subs.empty()) {
      if (!p.cells) p.cells = new std::vector<RList>;
      // Sub-cells use the parent's age as their clock. Past the parent's lifetime the multiplier
      // is 0, which stops new births while existing sub-particles live out their time.
      cells(double(a), c.subs, *p.cells, &p, (0 <= a && a < p.life) ? 1.0f : 0.0f);
    }
  }

  void cells(double t, const std::vector<RCellDesc>& cs, std::vector<RList>& lists, const RParticle* parent,
             float m) {
    lists.resize(cs.size());
    std::vector<float> iv(cs.size());
    float top = 0;
    for (size_t i = 0; i < cs.size(); ++i) {
      float r = std::max(m * cs[i].k[0], 0.0f);
      if (r > 0) {
        iv[i] = forward ? 1.0f / r : -(1.0f / r);
        // After a gap of more than a second, births restart one interval before t instead of
        // working off the backlog. A fresh list first stepped at t = 1 differs by exactly 1, so it
        // is not restarted and births are made up from 0.
        if (std::fabs(lists[i].next - t) > 1.0) lists[i].next = t - iv[i];
      } else {
        iv[i] = 0, lists[i].next = 0;
      }
      top = std::max(top, r);
    }
    // Leaves before any slot is touched when nothing can be born and nothing is alive, so an idle
    // set takes no draws.
    if (top == 0 && live(&lists) == 0) return;
    for (size_t i = 0; i < cs.size(); ++i) {
      RList& L = lists[i];
      bool births = t >= 0 && iv[i] != 0;
      // Without births b is infinite in the direction of travel, which makes due false throughout
      // the loop.
      double b = births ? L.next : (forward ? INFINITY : -INFINITY);
      auto due = [&] { return forward ? b < t : b > t; };
      uint32_t left = L.count;
      for (size_t j = 0; left > 0 || due(); ++j) {
        // Slots double from 16 up to 131072. At the limit the loop ends and b, still unborn, goes
        // into next. The reference p is taken after the resize because growing moves the slots.
        if (j == L.slots.size()) {
          size_t cap = L.slots.empty() ? 16 : 2 * L.slots.size();
          if (cap > 131072) break;
          L.slots.resize(cap);
        }
        RParticle& p = L.slots[j];
        if (p.life != 0) {
          --left;
          float a = float(t - p.birth);
          // A particle past its lifetime stays, and keeps moving, while it still has live
          // sub-particles. Once both end, its slot is freed and can take a new birth in this same
          // pass.
          if (live(p.cells) > 0 || (0 <= a && a < p.life)) {
            advance(p, a, cs[i]);
            continue;
          }
          p.life = 0;
          --L.count;
          free_lists(p.cells);
        }
        // Tries due births until one is alive at t. Those already over, not begun, born at or
        // before 0, or with no positive lifetime are dropped, yet their draws count. A survivor is
        // advanced to t at once, so its sub-cells may start this frame.
        while (due()) {
          make(p, cs[i], parent, b, iv[i]);
          double age = t - p.birth;
          if (p.birth > 0 && p.life > 0 && 0 <= age && age < p.life) {
            ++L.count;
            advance(p, float(age), cs[i]);
            break;
          }
          p.life = 0;
        }
      }
      // Skipped without births, when b is infinite and would spoil next.
      if (births) L.next = b;
      if (L.count == 0) {
        L.slots.clear();
        continue;
      }
      // Halves while the half still exceeds the live count: 64 slots with 20 alive become 32. If
      // the result falls under 16 the list keeps its size, so 32 slots with 5 alive stay 32.
      size_t cap = L.slots.size();
      while (cap / 2 > L.count) cap /= 2;
      if (cap != L.slots.size() && cap >= 16) {
        std::vector<RParticle> kept(cap);
        size_t o = 0;
        // Copying hands the owned sub-list pointers to kept, so the old slots are dropped without
        // free_lists. Order is preserved, which the slot-by-slot comparison needs.
        for (RParticle& p : L.slots)
          if (p.life != 0) kept[o++] = p;
        L.slots.swap(kept);
      }
    }
  }

  std::vector<RList> top;
  void frame(double t, const std::vector<RCellDesc>& cs) {
    if (last == t) return;
    // On the first frame, or after a forward jump of more than 0.1 s, the step acts as if the last
    // frame was 1/60 s ago. Backward jumps of whatever size are taken as they are.
    if (!(last > 0) || t - last > 0.1) last = t - 1.0 / 60;
    forward = t > last;
    largest = 0;
    cells(t, cs, top, nullptr, lp[EmitterLayer::kBirthRate]);
    last = t;
  }
  ~Ref_() {
    for (RList& l : top)
      for (RParticle& p : l.slots) free_lists(p.cells);
  }
};

// ---- Comparison --------------------------------------------------------

bool near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

void compare(const EmitterCellsState& got, const std::vector<RList>* want, const std::string& where) {
  const size_t n = want ? want->size() : 0;
  // Idle sides may differ in form: the transcription can hold sized but empty lists where the real
  // state has no cells.
  if (got.cell_count == 0 && Ref_::live(want) == 0) return;
  ASSERT_EQ(got.cell_count, n) << where;
  for (size_t i = 0; i < n; ++i) {
    const EmitterCellState& g = got.cells[i];
    const RList& w = (*want)[i];
    ASSERT_EQ(g.count, w.count) << where << " cell " << i;
    ASSERT_EQ(g.capacity, w.count ? w.slots.size() : 0) << where << " cell " << i;
    for (uint32_t j = 0; j < g.capacity; ++j) {
      const Particle& p = g.particles[j];
      const RParticle& q = w.slots[j];
      const std::string at = where + " cell " + std::to_string(i) + " slot " + std::to_string(j);
      ASSERT_EQ(p.lifetime != 0, q.life != 0) << at;
      if (p.lifetime == 0) continue;
      ASSERT_TRUE(near(p.birth_time, q.birth) && near(p.lifetime, q.life) && near(p.age, q.age)) << at;
      for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(near(p.position[k], q.pos[k])) << at << " position " << k << ": " << p.position[k] << " vs "
                                                    << q.pos[k];
        ASSERT_TRUE(near(p.velocity[k], q.vel[k])) << at << " velocity " << k;
        ASSERT_TRUE(near(p.color[k], q.col[k])) << at << " colour " << k;
      }
      ASSERT_TRUE(near(p.scale, q.scale) && near(p.angle, q.angle) && near(p.spin, q.spin)) << at;
      // A fatal failure in here returns from the inner call only, so the test body has to ask
      // HasFatalFailure.
      compare(p.cells, q.cells, at + " >");
    }
  }
}

// ---- Fixtures ----------------------------------------------------------

RCellDesc spark(float rate) {
  // Parameters not set below are zero, and zero ranges take no draws.
  RCellDesc c{};
  float* k = c.k;
  k[EmitterCell::kBirthRate] = rate;
  k[EmitterCell::kLifetime] = 0.4f;
  k[EmitterCell::kLifetimeRange] = 0.2f;
  k[EmitterCell::kEmissionLongitude] = 0.3f;
  k[EmitterCell::kEmissionRange] = 0.8f;
  k[EmitterCell::kVelocity] = 20;
  k[EmitterCell::kVelocityRange] = 5;
  k[EmitterCell::kYAcceleration] = -9;
  k[EmitterCell::kScale] = 0.5f;
  k[EmitterCell::kScaleRange] = 0.1f;
  k[EmitterCell::kSpinRange] = 1;
  k[EmitterCell::kRed] = 1, k[EmitterCell::kGreen] = 0.5f, k[EmitterCell::kBlue] = 0.25f, k[EmitterCell::kAlpha] = 1;
  k[EmitterCell::kAlphaSpeed] = -1;
  return c;
}

// Its spark sub-cell brings in inheritance from the parent and particles kept past their lifetime.
RCellDesc fountain() {
  RCellDesc c{};
  float* k = c.k;
  k[EmitterCell::kBirthRate] = 40;
  k[EmitterCell::kLifetime] = 1.5f;
  k[EmitterCell::kLifetimeRange] = 0.5f;
  k[EmitterCell::kEmissionLatitude] = 0.2f;
  k[EmitterCell::kEmissionRange] = 0.5f;
  k[EmitterCell::kVelocity] = 100;
  k[EmitterCell::kVelocityRange] = 30;
  k[EmitterCell::kXAcceleration] = 3, k[EmitterCell::kYAcceleration] = 50, k[EmitterCell::kZAcceleration] = -2;
  k[EmitterCell::kScale] = 1;
  k[EmitterCell::kScaleSpeed] = 0.2f;
  k[EmitterCell::kSpin] = 2;
  k[EmitterCell::kSpinRange] = 0.5f;
  // Counting up from kRed and kRedRange needs the four channels to be adjacent in the enum.
  for (int i = 0; i < 4; ++i) k[EmitterCell::kRed + i] = 0.9f, k[EmitterCell::kRedRange + i] = 0.1f;
  k[EmitterCell::kRedSpeed] = -0.2f;
  c.subs.push_back(spark(8));
  return c;
}

Ref<EmitterCell> build(const RCellDesc& d) {
  Ref<EmitterCell> c = EmitterCell::new_cell();
  std::memcpy(c->parameters(), d.k, sizeof d.k);
  c->set_flags(EmitterCell::kFlagEnabled);
  // subs holds a reference to each cell until the function returns, so the raw pointers in ptrs
  // stay valid while the array is made.
  std::vector<Ref<EmitterCell>> subs;
  std::vector<const void*> ptrs;
  for (const RCellDesc& s : d.subs) {
    subs.push_back(build(s));
    ptrs.push_back(subs.back().get());
  }
  if (!ptrs.empty()) {
    Ref<Array> a = Array::new_array(uint32_t(ptrs.size()), ptrs.data(), true, 0);
    EXPECT_TRUE(c->set_sub_cells(a.get()));
  }
  return c;
}

Ref<Array> build_all(const std::vector<RCellDesc>& cells) {
  std::vector<Ref<EmitterCell>> made;
  std::vector<const void*> ptrs;
  for (const RCellDesc& d : cells) {
    made.push_back(build(d));
    ptrs.push_back(made.back().get());
  }
  return Array::new_array(uint32_t(ptrs.size()), ptrs.data(), true, 0);
}

struct ShapeCase {
  const char* shape;
  const char* mode;
};

const ShapeCase kShapes[] = {
    {"point", "volume"},    {"line", "points"},       {"line", "outline"},     {"rectangle", "points"},
    {"rectangle", "outline"}, {"rectangle", "surface"}, {"rectangle", "volume"}, {"circle", "points"},
    {"circle", "outline"},  {"circle", "volume"},     {"sphere", "points"},    {"sphere", "surface"},
    {"sphere", "outline"},  {"sphere", "volume"},     {"cuboid", "points"},    {"cuboid", "outline"},
    {"cuboid", "surface"},  {"cuboid", "volume"},
};

class EmitterStepAgainstTranscription : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EmitterStepAgainstTranscription, EveryParticleOfEveryFrameMatches) {
  const ShapeCase sc = GetParam();
  const std::vector<RCellDesc> cells = {fountain(), spark(25)};
  Ref<EmitterLayer> layer = EmitterLayer::new_emitter();
  const float lp[EmitterLayer::kParameterCount] = {1.5f, 1.2f, 10, -5, 2, 80, 40, 30, 0.9f, 1.1f, 0.7f};
  std::memcpy(layer->parameters(), lp, sizeof lp);
  layer->set_shape(atom(sc.shape));
  layer->set_mode(atom(sc.mode));
  layer->set_seed(12345);
  layer->set_flags(EmitterLayer::kFlagPreservesDepth);
  Ref<Array> array = build_all(cells);
  ASSERT_TRUE(layer->set_cells(array.get()));
  ASSERT_TRUE(layer->make_state());

  Ref_ ref;
  ref.s = 12345;
  std::memcpy(ref.lp, lp, sizeof lp);
  ref.shape = sc.shape;
  ref.mode = sc.mode;

  // 300 frames forwards from 1 s, then 100 backwards.
  std::vector<double> times;
  for (int f = 0; f < 300; ++f) times.push_back(1.0 + f / 60.0);
  for (int f = 1; f <= 100; ++f) times.push_back(times[299] - f / 60.0);
  for (size_t f = 0; f < times.size(); ++f) {
    layer->update(nullptr, times[f]);
    ref.frame(times[f], cells);
    EmitterState* st = layer->state();
    // Compared before the particles: one draw too many or too few shows up here, ahead of the many
    // differences it causes.
    ASSERT_EQ(st->random, ref.s) << "frame " << f;
    ASSERT_TRUE(near(st->largest_scale, ref.largest)) << "frame " << f;
    compare(st->cells, &ref.top, "frame " + std::to_string(f));
    if (HasFatalFailure()) return;
  }
  // Guards against a run in which both sides are empty and the comparisons pass for want of
  // particles.
  EXPECT_GT(layer->state()->cells.count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EmitterStepAgainstTranscription, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& i) {
                           return std::string(i.param.shape) + "_" + i.param.mode;
                         });

}  // namespace
