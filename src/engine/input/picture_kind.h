#pragma once

// What an interlaced stream's pictures turn out to be when looked at, rather than what its
// flags say: camcorders store progressive modes (25p, 30p, 24p) inside 50i or 60i streams.

enum class PictureKind {
  kNotLooked,    // a progressive stream, a copied picture, or deinterlacing not automatic
  kInterlaced,   // two instants per picture, one in each field
  kProgressive,  // whole pictures, each split into two fields of the same instant
  kPulldown,     // 24 pictures a second spread over 60 fields in a 3:2 rhythm
  kMixed,        // whole pictures in some parts and interlaced ones in others
};

// Which field of each picture shows first, as the pictures' motion tells it. A stream's flags
// may say otherwise: an encoder told nothing of the fields' order writes its own default, and
// telecine's pictures carry no order of their own.
enum class FirstField {
  kAsFlagged,  // not looked at, or the pictures did not tell
  kTop,
  kBottom,
};

// The words a row's Settings text and tovalin-cli use for the kind; empty for kNotLooked.
const char* DescribePictureKind(PictureKind kind);
