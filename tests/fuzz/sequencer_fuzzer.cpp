// The sequencer and the mixer on modules whose headers are valid and whose
// cells, sample lengths, volumes, finetunes, loops and data come from the
// input, so that every effect meets every parameter.
//
// The input, read in order, missing bytes taken as 0:
//   one byte choosing the signature (M.K., 6CHN or 8CHN), one the number of
//   patterns (1..4), the song length byte as stored, one the number of
//   buffers to render (1..4);
//   for each of the 31 samples its 8 header bytes after the name, as stored:
//   length word, finetune, volume, loop start word, loop length word;
//   the 128 order bytes, each taken modulo the number of patterns;
//   the cells of every pattern, 4 bytes each, as stored;
//   and the rest, the sample data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/loader.h"
#include "tests/fuzz/play_module.h"
#include "tests/fuzz/require.h"

namespace {

struct Layout {
    char signature[kSignatureBytes + 1];
    int channels;
};
constexpr Layout kLayouts[] = {{"M.K.", 4}, {"6CHN", 6}, {"8CHN", 8}};
constexpr int kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];
constexpr int kMaxPatterns = 4;
constexpr int kMaxBuffers = 4;
constexpr int kSamples = kSignedSampleSlots - 1;
constexpr size_t kTitleBytes = 20;
constexpr size_t kSampleNameBytes = 22;
constexpr size_t kSampleFieldBytes = 8;  // the sample header after its name
constexpr size_t kCellBytes = 4;
constexpr uint8_t kUnusedByte = 127;  // the byte after the song length

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    const uint8_t* Rest() const { return data_ + pos_; }
    const uint8_t* End() const { return data_ + size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

std::vector<uint8_t> BuildModule(Input* in, int* buffers) {
    const Layout& layout = kLayouts[in->Next() % kLayoutCount];
    int patterns = 1 + in->Next() % kMaxPatterns;
    uint8_t songLength = in->Next();
    *buffers = 1 + in->Next() % kMaxBuffers;

    std::vector<uint8_t> image(kTitleBytes, 0);
    for (int s = 0; s < kSamples; s++) {
        image.insert(image.end(), kSampleNameBytes, 0);
        for (size_t k = 0; k < kSampleFieldBytes; k++) image.push_back(in->Next());
    }
    image.push_back(songLength);
    image.push_back(kUnusedByte);
    for (int k = 0; k < kOrderCount; k++) image.push_back(in->Next() % patterns);
    image.insert(image.end(), layout.signature, layout.signature + kSignatureBytes);
    size_t cellBytes = static_cast<size_t>(patterns) * kRowsPerPattern * layout.channels * kCellBytes;
    for (size_t k = 0; k < cellBytes; k++) image.push_back(in->Next());
    image.insert(image.end(), in->Rest(), in->End());
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    int buffers = 0;
    std::vector<uint8_t> image = BuildModule(&in, &buffers);
    Require(PlayModuleImage(image.data(), image.size(), buffers) == 1, "a module with a valid header loads");
    return 0;
}
