// Type names and the s-expression printer of render objects.

#include "platform/libsystem/host_clock.h"
#include "render/objects/object.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// type_name indexes this table by the numeric type code, so the entries must stay in the order of
// the Type enum. A missing entry would be a null pointer, which type_name would then dereference.
const char *const type_names[kTypeCount] = {
    "nil",
    "array",
    "basic-animation",
    "bq-object",
    "context",
    "dynamics-behavior",
    "emitter",
    "emitter-cell",
    "emitter-state",
    "filter",
    "force-field",
    "function",
    "function-animation",
    "gradient",
    "group-animation",
    "handle",
    "image",
    "image-provider",
    "image-queue",
    "interpolator",
    "keyframe-animation",
    "layer",
    "layer-host",
    "match-move-animation",
    "mesh",
    "path",
    "pattern",
    "pixel-buffer",
    "proxy",
    "replicator",
    "shape-image",
    "shape",
    "shmem",
    "spring",
    "surface",
    "timing",
    "transition",
    "transition-animation",
    "vector",
};

constexpr size_t kShowStringBytes = 512;

}  // namespace

const char *type_name(uint32_t type) {
  // The code is unsigned, so one test covers everything past the table, including a negative value
  // converted by the caller. An empty name also falls back here.
  if (type >= uint32_t(kTypeCount) || !type_names[type][0]) return "<unknown>";
  return type_names[type];
}

void show_object(const Object *object, int indent, uint32_t flags) {
  if (!object) {
    x_log("()");
    return;
  }
  object->show(indent, flags);
}

void show_object(const Object *object) {
  show_object(object, 0, 0);
  x_log("\n");
}

void show_statistics() {
  // The time is read once, before any output, so the header shows when the listing began. The
  // counts are read later, one by one, and do not form a single snapshot.
  const double now = sys::host_ticks_to_seconds(sys::host_time());
  x_log("\n** Render objects at time %f **\n\n", now);
  x_log("%20s %s\n", "TYPE", "COUNT");
  for (int type = 0; type < kTypeCount; ++type) {
    const int32_t count = instance_count(uint32_t(type));
    if (count != 0) x_log("%20s %d\n", type_name(uint32_t(type)), count);
  }
}

void show_newline(int indent) {
  x_log("\n");
  for (int i = 0; i < indent; ++i) x_log("  ");
}

void show_bqstring(BQStringRef string) {
  if (!string) return;
  char buffer[kShowStringBytes];
  // The text goes through "%s" so that a percent sign in the string is printed and not taken as a
  // format.
  if (BQStringGetCString(string, buffer, BQIndex(sizeof buffer), kBQStringEncodingRoman)) x_log("%s", buffer);
}

void show_affine_transform(const char *name, const DXAffineTransform &m, int indent) {
  // The field goes on its own line, one level below its owner: indent 1 gives a newline and four
  // spaces.
  show_newline(indent + 1);
  x_log("(%s [%g %g %g %g %g %g])", name, m.a, m.b, m.c, m.d, m.tx, m.ty);
}

void show_transform(const char *name, const LVTransform3D &m, int indent) {
  show_newline(indent + 1);
  // Semicolons separate the four rows, with m41 to m44 last.
  x_log("(%s [%g %g %g %g; %g %g %g %g; %g %g %g %g; %g %g %g %g])", name, m.m11, m.m12, m.m13, m.m14, m.m21,
        m.m22, m.m23, m.m24, m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44);
}

}  // namespace LV::Render
