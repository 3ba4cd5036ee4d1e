// The particles of an emitter layer. A state outlives the records of the
// layer: every commit brings a new record, which finds the state of the
// same client layer in the same render context and goes on simulating.
// The compositor reads the particles from the cells states (under the
// state's lock).
#pragma once

#include <cstdint>
#include <mutex>

#include "render/objects/object.h"
#include "toolkit/volume.h"

namespace LV::Render {

class Context;
struct Particle;

// Most particles in one cell's list.
inline constexpr uint32_t kMaxParticlesPerList = 131072;
// Most particles alive in one emitter over all its lists and levels.
inline constexpr uint64_t kMaxParticlesPerEmitter = 1u << 20;

struct EmitterCellState {
  double next_birth_time = 0;
  uint32_t count = 0;     // live particles
  uint32_t capacity = 0;  // slots of the array
  Particle *particles = nullptr;
};

struct EmitterCellsState {
  uint64_t count = 0;       // live particles of these cells' own lists
  uint64_t cell_count = 0;  // entries of cells
  EmitterCellState *cells = nullptr;
};

struct Particle {
  double birth_time;  // in the time frame of the step that made it
  float age;          // at the last step
  float lifetime;     // 0 marks a free slot
  float position[4];  // w = 1
  float velocity[4];  // w = 0
  float color[4];
  float scale;
  float scale_speed;
  float angle;
  float spin;
  EmitterCellsState cells;  // the particles of its cell's sub-cells
};

// Frees every particle array and nested state and clears the state;
// answers how many live particles went with it, at every level.
uint64_t free_cells_state(EmitterCellsState &state);
// The same for one cell's list.
uint64_t free_cell_state(EmitterCellState &cell);

class EmitterState : public Object {
 public:
  // A state listed under the key, the random generator at seed; null when
  // memory runs out.
  static Ref<EmitterState> make_listed(uint64_t layer_id, Context *context, uint32_t seed);
  // The listed state of the key with one more reference, or null.
  static Ref<EmitterState> find(uint64_t layer_id, Context *context);

  Type type() const override { return kTypeEmitterState; }
  void finalize() override;

  // Held by a step and by a whole particle draw, which may take a while:
  // waiters sleep.
  std::mutex lock;
  Volume volume = Volume::null;
  float largest_scale = 0;
  double last_time = -1;
  uint64_t layer_id = 0;
  Context *context = nullptr;  // a key only: not referenced
  EmitterCellsState cells;
  uint32_t random = 0;
  bool result = false;
  // Live particles over every list and level, held below
  // kMaxParticlesPerEmitter.
  uint64_t total = 0;

  EmitterState() : Object(kTypeEmitterState) {}

 private:
  EmitterState *next_ = nullptr;
  bool listed_ = false;
};

}  // namespace LV::Render
