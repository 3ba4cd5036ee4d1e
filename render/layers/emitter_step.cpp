// The particle step: births, motion, ageing and retirement of every
// particle of an emitter, level by level, and the volume they fill.

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image_texture.h"
#include "render/layers/emitter_layer.h"
#include "render/layers/emitter_random.h"
#include "render/layers/emitter_shapes.h"

namespace LV::Render {
namespace {

// Advances an emitter by one frame. emitter_step settles the direction of time, clears the volume
// and largest scale, then runs update_cells over the top-level cells; that function ages or
// retires the particles of each cell and fills free slots with births from make_particle. Each
// particle kept goes through advance, which calls update_cells again for its sub-cells with the
// particle's age as their time. All levels share the state's random generator, total, volume and
// largest scale, so the order of cells and slots affects the result, and the caller must hold the
// state's lock throughout.
struct Step {
  EmitterLayer &layer;
  EmitterState &state;
  bool forward;
  EmissionShape shape;
};

struct Bounds {
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  void add(const float p[4]) {
    for (int i = 0; i < 3; ++i) {
      if (p[i] < lo[i]) lo[i] = p[i];
      if (p[i] > hi[i]) hi[i] = p[i];
    }
  }
};

// v turned by the rotation that takes the unit axis a onto out's entry
// direction n.
void rotate_vector(float out[3], const float v[3], const float a[3]) {
  const float n[3] = {out[0], out[1], out[2]};
  const float dot = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
  if (std::fabs(dot - 1) <= 1e-5f) {
    std::memcpy(out, v, 3 * sizeof(float));
    return;
  }
  const float c[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
  if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] > 1e-5f) {
    const double angle = std::acos(double(dot < 1 ? (dot > -1 ? dot : -1) : 1));
    const LVTransform3D m = LVTransform3DMakeRotation(angle, c[0], c[1], c[2]);
    out[0] = float(v[0] * m.m11 + v[1] * m.m21 + v[2] * m.m31);
    out[1] = float(v[0] * m.m12 + v[1] * m.m22 + v[2] * m.m32);
    out[2] = float(v[0] * m.m13 + v[1] * m.m23 + v[2] * m.m33);
    return;
  }
  // Opposite vectors have no usable cross product to turn about, so v is negated, which does take
  // a onto n.
  for (int i = 0; i < 3; ++i) out[i] = -v[i];
}

// A new particle of cell c into p at the birth clock B, which advances by
// the interval.
void make_particle(Step &st, Particle &p, const EmitterCell &c, const Particle *parent, double &b, float interval) {
  // Draws run in a fixed order: lifetime, shape, cone, speed, scale, spin, colour. A range of 0
  // skips its draw, so changing one cell's range from 0 alters the particles that follow, in other
  // cells too.
  uint32_t &s = st.state.random;
  const float *k = c.parameters();
  const float *lp = st.layer.parameters();
  float lifetime = (k[EmitterCell::kLifetime] + emitter_centred(s, k[EmitterCell::kLifetimeRange])) *
                   lp[EmitterLayer::kLifetime];
  float n[3] = {1, 0, 0};
  float inherited_scale;
  float color[4] = {1, 1, 1, 1};
  if (parent) {
    std::memcpy(p.position, parent->position, sizeof p.position);
    std::memcpy(color, parent->color, sizeof color);
    inherited_scale = parent->scale;
    p.angle = parent->angle;
    const float *v = parent->velocity;
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A still parent has no direction: its sub-particles go along x.
    if (len > 0 && std::isfinite(len))
      for (int i = 0; i < 3; ++i) n[i] = v[i] / len;
  } else {
    p.position[0] = lp[EmitterLayer::kPositionX];
    p.position[1] = lp[EmitterLayer::kPositionY];
    p.position[2] = lp[EmitterLayer::kZPosition];
    emit_from_shape(st.shape, s, p.position, n);
    inherited_scale = lp[EmitterLayer::kScale];
    p.angle = 0;
  }
  p.position[3] = 1;
  const float lat = k[EmitterCell::kEmissionLatitude], lon = k[EmitterCell::kEmissionLongitude];
  // Latitude and longitude are measured from the x axis, which is then turned onto n; with both 0
  // the particle keeps the direction of the shape or parent.
  const float d[3] = {std::cos(lon) * std::cos(lat), std::sin(lon) * std::cos(lat), -std::sin(lat)};
  static const float kX[3] = {1, 0, 0}, kZ[3] = {0, 0, 1};
  rotate_vector(n, d, kX);
  const float range = k[EmitterCell::kEmissionRange];
  if (range != 0) {
    const float u1 = emitter_draw(s), u2 = emitter_draw(s);
    const float alpha = (u1 - 0.5f) * 6.2831855f;
    // Uniform cosines spread directions evenly over a cone of half angle range / 2. For a range of
    // pi, u2 = 0.5 gives cosine 0.5, or 60 degrees off the axis.
    const float beta = std::acos(u2 * (std::cos(range / 2) - 1) + 1);
    const float cap[3] = {std::cos(alpha) * std::sin(beta), std::sin(alpha) * std::sin(beta), std::cos(beta)};
    rotate_vector(n, cap, kZ);
  }
  const float speed = (k[EmitterCell::kVelocity] + emitter_centred(s, k[EmitterCell::kVelocityRange])) *
                      lp[EmitterLayer::kVelocity];
  for (int i = 0; i < 3; ++i) p.velocity[i] = speed * n[i];
  p.velocity[3] = 0;
  p.scale = inherited_scale * lp[EmitterLayer::kScale] *
            (k[EmitterCell::kScale] + emitter_centred(s, k[EmitterCell::kScaleRange]));
  p.scale_speed = k[EmitterCell::kScaleSpeed];
  // The layer's spin multiplies the cell's spin and its range.
  const float spin = lp[EmitterLayer::kSpin];
  p.spin = k[EmitterCell::kSpin] * spin + emitter_centred(s, k[EmitterCell::kSpinRange] * spin);
  for (int i = 0; i < 4; ++i)
    p.color[i] = color[i] * (k[EmitterCell::kRed + i] + emitter_centred(s, k[EmitterCell::kRedRange + i]));
  p.cells = EmitterCellsState{};
  double birth, end;
  // When time runs backwards a particle is met at its death first, so the clock marks its end and
  // birth lies one lifetime earlier.
  if (st.forward) {
    birth = b;
    end = b + double(lifetime);
  } else {
    end = b;
    birth = b - double(lifetime);
  }
  b += double(interval);
  // The clock runs in the cell's own time, while ages are measured in the parent's. With speed 2,
  // begin time 3, clock 4 and lifetime 1, birth is 4 / 2 + 3 = 5, the end 5.5 and the stored
  // lifetime 0.5.
  if (const Timing *t = c.timing()) {
    if (t->speed() != 1) {
      birth /= double(t->speed());
      end /= double(t->speed());
    }
    birth += t->begin_time();
    end += t->begin_time();
  }
  p.birth_time = birth;
  p.age = 0;
  p.lifetime = float(end - birth);
}

bool update_cells(Step &st, double t, const Array *cells, EmitterCellsState &cs, const Particle *parent,
                  float m, int depth);

// The particle moved on to age a, then its sub-cells stepped in its age.
void advance(Step &st, Particle &p, float a, const EmitterCell &c, Bounds &bounds, int depth) {
  const float dt = a - p.age;
  p.age = a;
  const float *k = c.parameters();
  // Position moves by the old velocity before acceleration changes it: from rest, acceleration 10
  // over 0.1 leaves the position alone and gives velocity 1. Swapping the two steps would change
  // the paths.
  for (int i = 0; i < 4; ++i) p.position[i] += p.velocity[i] * dt;
  const float accel[4] = {k[EmitterCell::kXAcceleration], k[EmitterCell::kYAcceleration],
                          k[EmitterCell::kZAcceleration], 0};
  for (int i = 0; i < 4; ++i) p.velocity[i] += accel[i] * dt;
  for (int i = 0; i < 4; ++i) p.color[i] += k[EmitterCell::kRedSpeed + i] * dt;
  bounds.add(p.position);
  p.scale += p.scale_speed * dt;
  p.angle += p.spin * dt;
  if (p.scale > st.state.largest_scale) st.state.largest_scale = p.scale;
  // Past its own lifetime a particle passes a birth factor of 0: its sub-particles play out but no
  // more are born.
  if (const Array *sub = c.sub_cells())
    update_cells(st, double(a), sub, p.cells, &p, (0 <= a && a < p.lifetime) ? 1.0f : 0.0f, depth + 1);
}

// The cell's particle array at twice the capacity (16 at first), the new
// slots free; false at the list cap or when memory runs out.
bool grow(EmitterCellState &s) {
  // Doubling from 16 reaches kMaxParticlesPerList exactly, so a list of that size is allowed and
  // the next call fails. On failure the old array is untouched.
  const uint32_t capacity = s.capacity ? s.capacity * 2 : 16;
  if (capacity > kMaxParticlesPerList) return false;
  auto *block = static_cast<Particle *>(std::malloc(size_t(capacity) * sizeof(Particle)));
  if (!block) return false;
  if (s.capacity) std::memcpy(block, s.particles, size_t(s.capacity) * sizeof(Particle));
  for (uint32_t i = s.capacity; i < capacity; ++i) {
    block[i].lifetime = 0;
    block[i].cells = EmitterCellsState{};
  }
  std::free(s.particles);
  s.particles = block;
  s.capacity = capacity;
  return true;
}

void shrink(EmitterCellState &s) {
  if (s.count == 0) {
    std::free(s.particles);
    s.particles = nullptr;
    s.capacity = 0;
    return;
  }
  // Halves while half would still exceed count: 64 slots with 10 live go to 32, then 16, and stop
  // because 8 is too few. The strict comparison leaves at least one slot free.
  uint32_t capacity = s.capacity;
  while (capacity / 2 > s.count) capacity /= 2;
  if (capacity == s.capacity || capacity < 16) return;
  auto *block = static_cast<Particle *>(std::malloc(size_t(capacity) * sizeof(Particle)));
  if (!block) return;
  uint32_t j = 0;
  for (uint32_t i = 0; i < s.capacity; ++i)
    if (s.particles[i].lifetime != 0) block[j++] = s.particles[i];
  for (; j < capacity; ++j) {
    block[j].lifetime = 0;
    block[j].cells = EmitterCellsState{};
  }
  std::free(s.particles);
  s.particles = block;
  s.capacity = capacity;
}

// Takes particles that were freed off the emitter's total.
void forget(EmitterState &state, uint64_t freed) { state.total -= freed < state.total ? freed : state.total; }

// States are matched to cells by position alone: cell i goes on with state i, and states past the
// new end are freed. n is above 0 here, as update_cells returns early for an empty array.
bool resize(EmitterCellsState &cs, uint64_t n, EmitterState &state) {
  if (cs.cell_count == n) return true;
  auto *cells = static_cast<EmitterCellState *>(std::calloc(size_t(n), sizeof(EmitterCellState)));
  if (!cells) return false;
  const uint64_t keep = cs.cell_count < n ? cs.cell_count : n;
  for (uint64_t i = 0; i < keep; ++i) cells[i] = cs.cells[i];
  for (uint64_t i = keep; i < cs.cell_count; ++i) {
    cs.count -= cs.cells[i].count;
    forget(state, free_cell_state(cs.cells[i]));
  }
  std::free(cs.cells);
  cs.cells = cells;
  cs.cell_count = n;
  return true;
}

// Element i when it is a cell.
const EmitterCell *cell_at(const Array *cells, uint32_t i) {
  const Object *o = cells->object_at(i);
  return o && o->type() == kTypeEmitterCell ? static_cast<const EmitterCell *>(o) : nullptr;
}

// Contents the compositor draws as an image: its size.
bool contents_size(const EmitterCell &c, float &w, float &h) {
  Object *o = c.contents();
  if (!o) return false;
  switch (o->type()) {
    case kTypeImage:
    case kTypeImageProvider:
    case kTypePixelBuffer:
    case kTypeSurface:
      break;
    default:
      return false;
  }
  const Texture *tex = static_cast<const Texture *>(o);
  w = float(tex->width());
  h = float(tex->height());
  if (const Vector *r = c.contents_rect()) {
    const DXRect rect = r->rect();
    w *= float(rect.size.width);
    h *= float(rect.size.height);
  }
  return true;
}

bool update_cells(Step &st, double t, const Array *cells, EmitterCellsState &cs, const Particle *parent,
                  float m, int depth) {
  if (!cells || cells->holds_values() || cells->count() == 0 || depth > kMaxEmitterCellDepth) {
    forget(st.state, free_cells_state(cs));
    return false;
  }
  const uint32_t n = cells->count();
  if (!resize(cs, n, st.state)) return false;
  constexpr uint32_t kInline = 16;
  float inline_intervals[kInline];
  double inline_times[kInline];
  std::unique_ptr<float[]> heap_intervals;
  std::unique_ptr<double[]> heap_times;
  float *intervals = inline_intervals;
  double *times = inline_times;
  if (n > kInline) {
    heap_intervals.reset(new (std::nothrow) float[n]);
    heap_times.reset(new (std::nothrow) double[n]);
    if (!heap_intervals || !heap_times) return false;
    intervals = heap_intervals.get();
    times = heap_times.get();
  }
  float largest = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const EmitterCell *c = cell_at(cells, i);
    EmitterCellState &s = cs.cells[i];
    const float product = c ? m * c->parameter(EmitterCell::kBirthRate) : 0;
    // NaN counts as 0.
    const float rate = product > 0 ? product : 0;
    double ti = t;
    // A time that cannot be mapped becomes NaN, which blocks births below; live particles still
    // age, since that uses t.
    if (c && c->timing() && !c->timing()->map_time(&ti)) ti = NAN;
    times[i] = ti;
    if (rate > 0) {
      intervals[i] = st.forward ? 1.0f / rate : -(1.0f / rate);
      // A clock more than 1 from the cell's time restarts one interval before it, instead of
      // making up the gap: at rate 10 and time 5 it goes to 4.9, giving one birth there.
      if (std::fabs(s.next_birth_time - ti) > 1.0) s.next_birth_time = ti - double(intervals[i]);
    } else {
      intervals[i] = 0;
      s.next_birth_time = 0;
    }
    if (rate > largest) largest = rate;
  }
  if (largest == 0 && cs.count == 0) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const EmitterCell *c = cell_at(cells, i);
    EmitterCellState &s = cs.cells[i];
    const double ti = times[i];
    const float interval = intervals[i];
    const bool births = ti >= 0 && interval != 0 && c;
    // Infinity on the side that is never due turns births off without another test.
    double b = births ? s.next_birth_time : (st.forward ? INFINITY : -INFINITY);
    auto due = [&] { return st.forward ? b < ti : b > ti; };
    // Births tried in this step, bounded so that births that never stand
    // cannot hold the step.
    uint32_t tries = 0;
    bool birthing = due();
    Bounds bounds;
    uint32_t unvisited = s.count;
    // Visits slots until the live ones are all seen and no birth is due. Live particles never
    // outnumber slots, so reaching the capacity means a birth needs room, and grow is called only
    // then.
    for (uint32_t j = 0; unvisited > 0 || birthing; ++j) {
      if (j == s.capacity && !grow(s)) break;
      Particle &p = s.particles[j];
      if (p.lifetime != 0) {
        --unvisited;
        const float a = float(t - p.birth_time);
        // A particle past its lifetime keeps its slot while sub-particles live, because they are
        // stored inside it.
        if (p.cells.count > 0 || (0 <= a && a < p.lifetime)) {
          advance(st, p, a, *c, bounds, depth);
          continue;
        }
        p.lifetime = 0;
        --s.count;
        --cs.count;
        forget(st.state, 1 + free_cells_state(p.cells));
      }
      while (birthing) {
        if (tries++ >= kMaxParticlesPerList || st.state.total >= kMaxParticlesPerEmitter) {
          birthing = false;
          break;
        }
        const double before = b;
        make_particle(st, p, *c, parent, b, interval);
        // A clock that no longer moves (an interval below its resolution)
        // would give the same birth for ever.
        birthing = b != before && due();
        const double age = t - p.birth_time;
        // A birth may already be over: with rate 100, lifetime 0.02 and a step of 0.1, the older
        // births fail this test and the same slot is tried again, though their draws are spent.
        if (p.birth_time > 0 && p.lifetime > 0 && 0 <= age && age < double(p.lifetime)) {
          ++s.count;
          ++cs.count;
          ++st.state.total;
          advance(st, p, float(age), *c, bounds, depth);
          break;
        }
        p.lifetime = 0;
      }
    }
    // Saved only when births ran, as b is otherwise infinite. If a limit stopped the loop the
    // clock stays behind, and overdue births are tried next step unless it lags by more than 1.
    if (births) s.next_birth_time = b;
    // The volume: particle positions, widened by the image's reach.
    if (c) {
      float w, h;
      if (contents_size(*c, w, h)) {
        const float e = 2 * (w > h ? w : h) * st.state.largest_scale;
        for (int k = 0; k < 3; ++k) {
          bounds.lo[k] -= e;
          bounds.hi[k] += e;
        }
      }
    }
    const Volume v = {bounds.lo[0], bounds.lo[1], bounds.lo[2], bounds.hi[0], bounds.hi[1], bounds.hi[2]};
    st.state.volume.Union(v);
    // Comes last because packing moves the particles that the loop above refers to.
    shrink(s);
  }
  return true;
}

}  // namespace

bool emitter_step(EmitterLayer &layer, EmitterState &state, double time) {
  if (!std::isfinite(time)) return state.result;
  // Records that share the state may ask for the same frame time; the kept answer is returned and
  // no draws are spent.
  if (state.last_time == time) return state.result;
  // last_time only decides the direction. The first step (from -1) and a jump of more than 0.1
  // count as forward by 1/60; a step back of any size keeps the old time and so runs backwards.
  if (!(state.last_time > 0) || time - state.last_time > 0.1) state.last_time = time - 1.0 / 60;
  const EmissionShape shape = {layer.shape(), layer.mode(), layer.parameter(EmitterLayer::kSizeWidth),
                               layer.parameter(EmitterLayer::kSizeHeight), layer.parameter(EmitterLayer::kDepth)};
  Step st{layer, state, time > state.last_time, shape};
  state.largest_scale = 0;
  state.volume = Volume::null;
  const bool result =
      update_cells(st, time, layer.cells(), state.cells, nullptr, layer.parameter(EmitterLayer::kBirthRate), 1);
  if (result) state.last_time = time;
  state.result = result;
  // The particles keep their z values; just the reported volume is flattened to the plane z = 0.
  if (!layer.has_depth()) {
    state.volume.z0 = 0;
    state.volume.z1 = 0;
  }
  return result;
}

}  // namespace LV::Render
