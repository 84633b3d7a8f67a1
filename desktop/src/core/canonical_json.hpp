#pragma once
// Canonical JSON text and the integrity digest every sealed document carries:
// compact, keys sorted by bytes at every depth, arrays in order.
//
// Two float forms exist because two writers meet here:
// - FloatForm::canonical, for the backend's own documents: 1.0, 1e+16, 0.00001, 1e-6;
// - FloatForm::ecmascript, for documents the page seals and the backend checks:
//   ECMAScript Number-to-String (1, 10000000000000000, 0.000001, 1e-7).
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "core/sha256.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

enum class FloatForm { canonical, ecmascript };

std::string format_canonical_float(double x);
std::string format_ecmascript_number(double x);

// Appends the canonical text of `value` to `out`.
void write_recursive_key_sort_json(const json& value, std::string& out,
                                   FloatForm form = FloatForm::canonical);
std::string canonical_text(const json& value, FloatForm form = FloatForm::canonical);

// Lower-case hex SHA-256 of the canonical text. The caller removes
// `integrity` first; this digests exactly what it is given.
std::string canonical_document_digest(const json& value, FloatForm form = FloatForm::canonical);

// The digest of an object as if the `skipped` top-level members were removed,
// without copying it. `object` must be a JSON object.
std::string canonical_digest_without(const json& object,
                                     std::initializer_list<std::string_view> skipped,
                                     FloatForm form = FloatForm::canonical);

// The canonical digest of an object without its `integrity` (the one
// canonical_digest_without(object, {"integrity"}) gives), held open just past
// the last element of its array member. A document that only grows that
// array at its end is digested again by hashing the elements it gained and
// the members after the array instead of its whole text.
class GrowingArrayDigest {
  public:
    // None unless `object` is an object whose member `array_key` is an array.
    static std::optional<GrowingArrayDigest> open(const json& object, std::string array_key,
                                                  FloatForm form);

    // `element` is the array's next element.
    void append(const json& element);

    // The digest of `object`, whose array must start with the elements hashed
    // so far: they are not read again. When its array's length is not the
    // number hashed, or its members before the array are not the ones hashed,
    // the whole object is digested instead.
    std::string digest(const json& object) const;

  private:
    GrowingArrayDigest(std::string array_key, FloatForm form);
    // `{`, the members before the array and the array's key, up to its `[`.
    std::string text_before(const json::object_t& members) const;

    std::string array_key_;
    FloatForm form_;
    std::string before_;
    Sha256Stream through_; // `before_` and the elements hashed so far
    std::size_t elements_ = 0;
};

// Integral floats within 2^53 - 1 become integers (unsigned when >= 0, -0.0
// included), depth first; everything else is left alone.
void normalize_integral_numbers(json& value);

// The value itself when it is exactly 64 hex digits (either case), else nothing.
std::optional<std::string> is_sha256_hex(const std::optional<std::string>& value);

// Sealing and checking follow one rule; each module passes its own texts.
struct IntegrityTexts {
    std::string invalid_document; // sealing something that is not an object
    std::string missing_digest;   // "/integrity/digest" absent or not 64 hex
    std::string mismatch;         // recomputed digest differs
    std::string bad_kind;         // kind/provenance members wrong (only with provenance_fields)
};

struct IntegrityOptions {
    bool normalize = false;         // the kinds that normalise integral floats first
    bool provenance_fields = false; // blocks with `kind` and `provenance_authenticated`
    FloatForm form = FloatForm::canonical;
};

// The digest of an object as if it held no `integrity`, normalised if asked:
// the digest its integrity block records.
std::string digest_without_integrity(const json& document, const IntegrityOptions& options);

// Removes any `integrity`, normalises if asked, inserts the new block.
Result<json> seal_document(json document, const IntegrityOptions& options,
                           const IntegrityTexts& texts);
// The same seal with a digest the caller computed over the document without
// its `integrity` (a GrowingArrayDigest); nothing is normalised.
Result<json> seal_document_as(json document, std::string digest, const IntegrityOptions& options,
                              const IntegrityTexts& texts);

// Checks the stored digest against the recomputed one, character for
// character (so an upper-case stored digest fails as a mismatch).
Result<void> check_document_integrity(const json& document, const IntegrityOptions& options,
                                      const IntegrityTexts& texts);
// The same check with the digest held open on this very document, which
// spares a second pass over it when the digest is kept for what follows.
// Not for the kinds that normalise.
Result<void> check_document_integrity_as(const json& document, const GrowingArrayDigest& digest,
                                         const IntegrityOptions& options,
                                         const IntegrityTexts& texts);

} // namespace kelvanor
