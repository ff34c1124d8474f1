#pragma once
// The head's data stream: one little-endian word per jet slot and word column, each jet's pixels following
// one another in its words (earliest pixel lowest), a jet's successive words `stride` words apart. Images are
// appended one after another; every jet carries on where it stopped, so the stream stays continuous across
// images and across the buffers it is cut into. Buffers are whole multiples of 1024 words, and a reserve stays
// behind for the next image, as the board's DMA engine and the jets' start offsets need.

#include "stream/AlignedWords.h"
#include "stream/JetWordRuns.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolm {

// A jet's place in the stream, in slot order.
struct StreamJet {
    int row = 0;                     // jet row, 0-based
    int column = 0;                  // head image column, 0-based
    std::int32_t offset[2] = {0, 0}; // start offset in pixels for forward [0] and reverse [1] passes
    bool masked[2] = {false, false}; // the jet prints nothing in that direction
};

// One image as this head prints it.
struct StreamImage {
    std::vector<const std::uint32_t*> jetRow; // per slot: the packed row it prints, or null (blank)
    std::uint32_t firstPixel = 0;             // 0-based pixel of the row where the window starts
    std::uint32_t pixelCount = 0;             // pixels of the window
    std::uint32_t rowWords = 0;               // words of one packed row (reads stay inside the row)
    std::uint32_t blankBefore = 0;            // blank pixels before and after the window
    std::uint32_t blankAfter = 0;
    std::uint32_t bitsPerPixel = 1;
    bool reverse = false;
    // Non-fire: per slot the pattern (`nonFireWords` words) written ahead of the jet's pixels; empty: none.
    std::vector<const std::uint32_t*> nonFire;
    std::uint32_t nonFireWords = 0;
    std::uint32_t spreadPixels = 0; // print-direction spread of the head's rows at the print resolution
};

class HeadDataStream {
public:
    // Starts a new stream: nothing written, nothing carried.
    void reset(std::vector<StreamJet> jets, std::uint32_t stride);
    // Frees the per-jet arrays and what is carried; the stream holds no jet until the next reset.
    void release();
    // Whether a reset gave the stream its per-jet arrays and no release has freed them since.
    bool allocated() const { return !jets_.empty(); }

    // Appends an image. When enough is complete, `out` receives the words to hand to the board now and the
    // result is their number; 0 keeps everything for later images. False when memory ran out.
    bool append(const StreamImage& image, AlignedWords& out, std::size_t& handOut);
    // The bytes of the buffer an append of this image writes into, give or take the jets' start offsets.
    std::uint64_t imageBytes(const StreamImage& image) const;
    // End of the data: everything still held, open words included; 0 words when nothing is left.
    bool finish(AlignedWords& out, std::size_t& words);
    // Memory of a handed-out buffer the board is done with: the next append that fits writes into it rather than
    // into fresh memory the system would fault in page by page (the larger of it and the spare is kept, across
    // resets and releases, until dropSpare).
    void reuse(AlignedWords memory);
    void dropSpare() { spare_ = AlignedWords(); }

    std::size_t carriedWords() const { return tail_.size(); }
    // How whole words are moved; every kernel gives the same stream (the fastest is the default).
    void useKernel(WordKernel kernel) { kernel_ = kernel; }
    const std::vector<StreamJet>& jets() const { return jets_; }

private:
    std::size_t wordIndex(std::size_t slot, std::uint64_t word) const { return word * stride_ + slot; }
    // Skips or moves every jet to where this image starts, per the jet's offset and the pass direction.
    void placeJets(bool reverse, std::uint64_t bitsPerPixel);
    // A jet's part of an image, in pixels: blank before, its window of the row from pixel `first`, blank after.
    struct JetWindow {
        std::uint64_t before, first, pixels, after;
    };
    // How `count` bits of a row from `sourceBit` land at the jet's bit `pos`: `head` bits up to its next word
    // boundary, then `whole` words from its word `column` (source word `word`, shifted by `shift`), then the rest.
    struct RowSplit {
        std::uint64_t head, column, whole, word;
        std::uint32_t shift;
    };
    static RowSplit splitRow(std::uint64_t pos, std::uint64_t sourceBit, std::uint64_t rowWords, std::uint64_t count);
    // Where each jet's part of an image goes, worked out once before anything is written.
    struct JetPlan {
        bool active; // not masked in this pass's direction
        JetWindow window;
        std::uint64_t end; // its bit after the image
        RowSplit split;    // of its window, when it has a row
    };
    void planJets(const StreamImage& image);
    // Word columns [from, to) that every slot fills with whole row words in this image (none: from == to).
    void wholeColumns(const StreamImage& image, std::uint64_t& from, std::uint64_t& to) const;
    // Writes the jet's bits of this image; its whole words are left in `runs` for copyJetWordRuns.
    void writeJet(std::uint32_t* buffer, std::size_t slot, const StreamImage& image, std::vector<JetWordRun>& runs);
    void writeBits(std::uint32_t* buffer, std::size_t slot, const std::uint32_t* source, std::uint64_t sourceBit,
                   std::uint64_t sourceEnd, std::uint64_t count);
    void writeBlank(std::uint32_t* buffer, std::size_t slot, std::uint64_t bits);

    std::vector<StreamJet> jets_;
    std::uint32_t stride_ = 0;
    std::vector<std::uint64_t> bitPos_;    // per slot: bits written into its own sequence
    std::vector<std::uint64_t> highWater_; // per slot: furthest bit ever written (moving back overwrites)
    std::vector<std::uint64_t> skip_;      // per slot: pixels of this image the jet's start offset drops
    std::vector<std::uint32_t> tail_;      // stream words from `base_` on, not yet handed out
    std::uint64_t base_ = 0;               // stream index of tail_[0]
    std::uint64_t tailBits_ = 0;
    bool firstImage_ = true;
    bool lastReverse_ = false;
    WordKernel kernel_ = fastestWordKernel();
    std::vector<JetPlan> plan_;    // per slot, for the image being appended
    std::vector<JetWordRun> runs_; // kept to reuse its memory
    AlignedWords spare_;           // memory for the next buffer, written before it is read
};

} // namespace tolm
