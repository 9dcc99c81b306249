// libFuzzer target: arbitrary bytes read as a media file by the tag reader (both tag kinds, with
// the rating, the ReplayGain values and the picture) and the encoder-marker scan. Every text that
// comes out must be valid UTF-8 of at most 599 bytes.
#include <cstdint>
#include <cstdlib>

#include "catalogue/id3.h"
#include "catalogue/media_file.h"
#include "catalogue/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantro::MediaFile file;
  file.OpenBytes(data, size);
  vantro::TagTexts texts;
  vantro::TagExtras extras;
  vantro::ReadTagTexts(file, texts, &extras);
  if (extras.rating > 10) std::abort();
  vantro::ReadTagPicture(file);
  vantro::HasEncoderMarker(file);
  for (const auto& text : texts.text) {
    if (text && (text->size() > vantro::kMaxTagText || !vantro::IsValidUtf8(*text))) std::abort();
  }
  return 0;
}
