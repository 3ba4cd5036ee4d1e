// JXRAWFilterImpl's white balance: the neutral as a chromaticity or as a
// temperature with a tint, the form set last being stored and the other
// derived on first read; the defaults from the as-shot white; the read-outs
// the filter chain hands on.

#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/raw/jx_raw_filter.h"
#include "filters/processing/raw/raw_color_math.h"
#include "platform/runtime/exception.h"

using filter_support::S;

namespace {

// A missing number reads as 0, so a caller that must tell an empty field from a real 0 has to test
// the field before converting.
double valueOf(const MRNumber* n) { return n ? n->doubleValue() : 0.0; }
MRNumber* number(MRObject* value) { return dynamic_cast<MRNumber*>(value); }
// The pointer test comes first so that null against null counts as unchanged. Null against a
// number counts as a change, which is how a setter lets a stored value be cleared.
bool sameNumber(const MRObject* stored, const MRObject* value) {
  if (stored == value) return true;
  auto* a = dynamic_cast<const MRNumber*>(stored);
  auto* b = dynamic_cast<const MRNumber*>(value);
  return a != nullptr && b != nullptr && a->isEqual(b);
}
// Null and objects that are not numbers both come back as null, so passing either to a setter
// empties the field. The field holds the result of copy(), not the caller's pointer.
Ref<MRNumber> copyOf(MRObject* value) {
  auto* n = number(value);
  return n ? Ref<MRNumber>(static_cast<MRNumber*>(n->copy().get())) : nullptr;
}

}  // namespace

// Either output pointer may be null. The defaults use this to ask for one half of the pair, and
// the lazy update uses it to protect a value that is already stored.
void JXRAWFilterImpl::convertNeutralXY(const MRNumber* x, const MRNumber* y, Ref<MRNumber>* temperature,
                                       Ref<MRNumber>* tint) {
  double T = 0, t = 0;
  raw_color_math::xy_to_tempTint(&T, &t, valueOf(x), valueOf(y));
  if (temperature) *temperature = MRNumber::numberWithDouble(T);
  if (tint) *tint = MRNumber::numberWithDouble(t);
}

void JXRAWFilterImpl::convertNeutralTemperatureTint(const MRNumber* temperature, const MRNumber* tint,
                                                    Ref<MRNumber>* x, Ref<MRNumber>* y) {
  double cx = 0, cy = 0;
  raw_color_math::tempTint_to_xy(&cx, &cy, valueOf(temperature), valueOf(tint));
  if (x) *x = MRNumber::numberWithDouble(cx);
  if (y) *y = MRNumber::numberWithDouble(cy);
}

// --- Defaults ------------------------------------------------------------

Ref<MRNumber> JXRAWFilterImpl::defaultNeutralTemperature() {
  // Both wx and wy must be present as numbers; one alone is ignored and the fixed 5000 is used.
  MRDictionary* raw = rawDictionary();
  auto* wx = raw ? number(raw->objectForKey(S("wx").get())) : nullptr;
  auto* wy = raw ? number(raw->objectForKey(S("wy").get())) : nullptr;
  if (wx && wy) {
    Ref<MRNumber> T;
    convertNeutralXY(wx, wy, &T, nullptr);
    return T;
  }
  return MRNumber::numberWithFloat(5000.0f);
}

// Tests the same two keys as the default temperature, so the two defaults come from the same
// source: both from the as-shot white, or the fixed pair 5000 and 0.
Ref<MRNumber> JXRAWFilterImpl::defaultNeutralTint() {
  MRDictionary* raw = rawDictionary();
  auto* wx = raw ? number(raw->objectForKey(S("wx").get())) : nullptr;
  auto* wy = raw ? number(raw->objectForKey(S("wy").get())) : nullptr;
  if (wx && wy) {
    Ref<MRNumber> t;
    convertNeutralXY(wx, wy, nullptr, &t);
    return t;
  }
  return MRNumber::numberWithFloat(0.0f);
}

// Goes through the default temperature and tint instead of returning wx directly, so a default
// exists without wx and wy too. It reads none of the stored neutral fields, which lets
// updateTemperatureAndTint call it without recursing.
Ref<MRNumber> JXRAWFilterImpl::defaultNeutralChromaticityX() {
  Ref<MRNumber> T = defaultNeutralTemperature(), t = defaultNeutralTint(), x;
  convertNeutralTemperatureTint(T.get(), t.get(), &x, nullptr);
  return x;
}

Ref<MRNumber> JXRAWFilterImpl::defaultNeutralChromaticityY() {
  Ref<MRNumber> T = defaultNeutralTemperature(), t = defaultNeutralTint(), y;
  convertNeutralTemperatureTint(T.get(), t.get(), nullptr, &y);
  return y;
}

// --- Lazy derivation -----------------------------------------------------

void JXRAWFilterImpl::updateChomaticityXAndY() {
  // With every value cleared (after a neutral pick), the chromaticity is
  // derived from the default temperature and tint rather than from
  // cleared values read as 0 (2000 K).
  if (!inputNeutralTemperature_ && !inputNeutralTint_) updateTemperatureAndTint();
  // A field that already holds a value is passed as null and so is left alone; only empty ones are
  // filled. If the call above has just run, both coordinates are stored by now and this conversion
  // writes nothing.
  convertNeutralTemperatureTint(inputNeutralTemperature_.get(), inputNeutralTint_.get(),
                                inputNeutralChromaticityX_ ? nullptr : &inputNeutralChromaticityX_,
                                inputNeutralChromaticityY_ ? nullptr : &inputNeutralChromaticityY_);
}

void JXRAWFilterImpl::updateTemperatureAndTint() {
  // One coordinate without the other does not describe a white, so if either is missing both are
  // replaced by the default pair before the conversion.
  if (!inputNeutralChromaticityX_ || !inputNeutralChromaticityY_) {
    inputNeutralChromaticityX_ = defaultNeutralChromaticityX();
    inputNeutralChromaticityY_ = defaultNeutralChromaticityY();
  }
  convertNeutralXY(inputNeutralChromaticityX_.get(), inputNeutralChromaticityY_.get(),
                   inputNeutralTemperature_ ? nullptr : &inputNeutralTemperature_,
                   inputNeutralTint_ ? nullptr : &inputNeutralTint_);
}

// The pointer returned is borrowed from the field, which keeps the reference. A later set or clear
// of the neutral can release the object, so a caller that keeps it needs its own reference.
MRObject* JXRAWFilterImpl::inputNeutralChromaticityX() {
  if (!inputNeutralChromaticityX_) updateChomaticityXAndY();
  return inputNeutralChromaticityX_.get();
}

MRObject* JXRAWFilterImpl::inputNeutralChromaticityY() {
  if (!inputNeutralChromaticityY_) updateChomaticityXAndY();
  return inputNeutralChromaticityY_.get();
}

MRObject* JXRAWFilterImpl::inputNeutralTemperature() {
  if (!inputNeutralTemperature_) updateTemperatureAndTint();
  return inputNeutralTemperature_.get();
}

MRObject* JXRAWFilterImpl::inputNeutralTint() {
  if (!inputNeutralTint_) updateTemperatureAndTint();
  return inputNeutralTint_.get();
}

// --- Setters -------------------------------------------------------------

namespace {

// Sends the "will" or the "did" half of the change notice for each key in the order given. The
// setters list the keys in reverse for the "did" half, so that the notices nest.
void announce(MRObject* self, std::initializer_list<const char*> keys, bool will) {
  for (const char* k : keys) {
    Ref<MRString> key = S(k);
    if (will)
      self->willChangeValueForKey(key.get());
    else
      self->didChangeValueForKey(key.get());
  }
}

}  // namespace

// Storing one coordinate makes the chromaticity the stored form: the other coordinate is settled
// first, then temperature and tint are emptied for the next read to derive again.
void JXRAWFilterImpl::setInputNeutralChromaticityX(MRObject* value) {
  if (sameNumber(inputNeutralChromaticityX_.get(), value)) return;
  // Must run before temperature and tint are cleared. If only 4000 and 10 are stored, Y is derived
  // from them here; after the clearing it could only come from the defaults, and setting X would
  // lose the current white.
  if (!inputNeutralChromaticityY_) inputNeutralChromaticityY();
  // Y is not announced, since its value stays the same while the other three change.
  announce(this, {kJXInputNeutralChromaticityXKey, kJXInputNeutralTintKey, kJXInputNeutralTemperatureKey}, true);
  inputNeutralChromaticityX_ = copyOf(value);
  inputNeutralTemperature_ = nullptr;
  inputNeutralTint_ = nullptr;
  // Runs once all fields are settled and before the "did" notices, so an observer that reads back
  // in response finds the new state.
  invalidateFilters();
  announce(this, {kJXInputNeutralTemperatureKey, kJXInputNeutralTintKey, kJXInputNeutralChromaticityXKey}, false);
}

void JXRAWFilterImpl::setInputNeutralChromaticityY(MRObject* value) {
  if (sameNumber(inputNeutralChromaticityY_.get(), value)) return;
  // Same need as in the X setter: X has to be taken from the current temperature and tint while
  // they are still there.
  if (!inputNeutralChromaticityX_) inputNeutralChromaticityX();
  announce(this, {kJXInputNeutralChromaticityYKey, kJXInputNeutralTintKey, kJXInputNeutralTemperatureKey}, true);
  inputNeutralChromaticityY_ = copyOf(value);
  inputNeutralTemperature_ = nullptr;
  inputNeutralTint_ = nullptr;
  invalidateFilters();
  announce(this, {kJXInputNeutralTemperatureKey, kJXInputNeutralTintKey, kJXInputNeutralChromaticityYKey}, false);
}

void JXRAWFilterImpl::setInputNeutralTint(MRObject* value) {
  if (sameNumber(inputNeutralTint_.get(), value)) return;
  // Fixes the temperature while the chromaticity it derives from is still stored. With only x and
  // y stored, setting the tint to 20 would otherwise pair it with the default temperature on the
  // next read.
  if (!inputNeutralTemperature_) inputNeutralTemperature();
  announce(this, {kJXInputNeutralTintKey, kJXInputNeutralChromaticityXKey, kJXInputNeutralChromaticityYKey}, true);
  inputNeutralTint_ = copyOf(value);
  inputNeutralChromaticityX_ = nullptr;
  inputNeutralChromaticityY_ = nullptr;
  invalidateFilters();
  announce(this, {kJXInputNeutralChromaticityYKey, kJXInputNeutralChromaticityXKey, kJXInputNeutralTintKey}, false);
}

void JXRAWFilterImpl::setInputNeutralTemperature(MRObject* value) {
  if (sameNumber(inputNeutralTemperature_.get(), value)) return;
  // Keeps the current tint for the new temperature, before the chromaticity is dropped.
  if (!inputNeutralTint_) inputNeutralTint();
  announce(this, {kJXInputNeutralTemperatureKey, kJXInputNeutralChromaticityXKey, kJXInputNeutralChromaticityYKey},
           true);
  inputNeutralTemperature_ = copyOf(value);
  inputNeutralChromaticityX_ = nullptr;
  inputNeutralChromaticityY_ = nullptr;
  invalidateFilters();
  announce(this, {kJXInputNeutralChromaticityYKey, kJXInputNeutralChromaticityXKey, kJXInputNeutralTemperatureKey},
           false);
}

// --- Read-outs -----------------------------------------------------------

Ref<MRArray> JXRAWFilterImpl::whitePointArray() {
  // When both coordinates are empty this read fills both, so the next one returns the field as it
  // stands and the two belong to the same white.
  MRObject* y = inputNeutralChromaticityY();
  MRObject* x = inputNeutralChromaticityX();
  return MRArray::arrayWithObjects({x, y});
}

Ref<JXVector> JXRAWFilterImpl::whitePoint() {
  double x = valueOf(number(inputNeutralChromaticityX()));
  double y = valueOf(number(inputNeutralChromaticityY()));
  return JXVector::vectorWithX(x, y);
}

void JXRAWFilterImpl::getWhitePointVectors(Ref<JXVector>* r, Ref<JXVector>* g, Ref<JXVector>* b) {
  // All three outputs are required, and the check comes before any derivation or write.
  if (r == nullptr || g == nullptr || b == nullptr)
    MRException::raise("MRInternalInconsistencyException", "Invalid parameter not satisfying: %s",
                       "(rVector != nil) && (gVector != nil) && (bVector != nil)");
  // Read through the getters and not the fields, so that a white stored as x and y is converted
  // first.
  double tint = valueOf(number(inputNeutralTint()));
  double temperature = valueOf(number(inputNeutralTemperature()));
  double M[9];
  // The nine values are handed out in consecutive threes: M[0] to M[2] go to r, M[3] to M[5] to g
  // and M[6] to M[8] to b.
  raw_color_math::tempTint_to_matrix(M, temperature, tint);
  *r = JXVector::vectorWithX(M[0], M[1], M[2]);
  *g = JXVector::vectorWithX(M[3], M[4], M[5]);
  *b = JXVector::vectorWithX(M[6], M[7], M[8]);
}
