// The tag reader's entry for callers that already hold the file open, so that reloading a tune
// opens and reads it once for both the encoder marker and the tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/media_file.h"
#include "catalogue/tag_extras.h"
#include "catalogue/tags.h"

namespace vantro {

// ReadTags on a file opened by the caller (not open: it could not be opened). titleFromTag, when
// given, learns whether the name came from a tag rather than from the path; extras, when given,
// gets the rating and gain values of the same read.
std::uint32_t ReadTagsFrom(MediaFile& file, std::string_view path, TuneDetails& out,
                           bool* titleFromTag = nullptr, TagExtras* extras = nullptr) noexcept;

// Stores text into a TuneDetails slot, cut to 599 bytes at a character boundary.
void SetDetail(TuneDetails& details, std::size_t slot, std::string_view text) noexcept;

}  // namespace vantro
