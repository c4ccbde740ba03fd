/*
 * Opens the file through ByteReader, picks UTF-8 or UTF-16LE from its first bytes, then yields
 * code units on demand. decodeUnit() gives raw units, nextUnit() adds the CR LF and Ctrl-Z rules
 * with one unit of look-ahead in peeked_, and readPiece() gathers units into bounded pieces.
 * malformed_ gathers decoder failures until readPiece() reports and clears it.
 */
#include "text/text_reader.h"

#include <utility>

namespace lumora {
namespace {
constexpr char16_t kCtrlZ = 0x1A;
}

std::optional<TextReader> TextReader::open(const std::u16string& path) {
  // Shared with readers and writers, as the runtime's "r,ccs=UTF-8" stream is.
  std::optional<ByteReader> bytes = ByteReader::open(path, ByteReader::Mode::kBinary,
                                                     os::File::Sharing::kReadersAndWriters);
  if (!bytes) return std::nullopt;

  // Up to three bytes decide the encoding; whatever is not a byte-order mark is read again.
  std::optional<unsigned char> first = bytes->next();
  // A lone FE or FF, or one without its partner, is plain UTF-8; the second byte is given back to
  // be decoded after the first.
  if (first == 0xFE || first == 0xFF) {
    std::optional<unsigned char> second = bytes->next();
    if (first == 0xFE && second == 0xFF) return std::nullopt;
    if (first == 0xFF && second == 0xFE) return TextReader(std::move(*bytes), Encoding::kUtf16le);
    TextReader reader(std::move(*bytes), Encoding::kUtf8);
    reader.decoder_.feed(*first, reader.decoded_);  // never valid UTF-8: becomes U+FFFD
    reader.malformed_ = true;
    if (second) reader.bytes_.unget();
    return reader;
  }
  if (first == 0xEF) {
    std::optional<unsigned char> second = bytes->next();
    std::optional<unsigned char> third = second == 0xBB ? bytes->next() : std::nullopt;
    if (second == 0xBB && third == 0xBF) return TextReader(std::move(*bytes), Encoding::kUtf8);
    TextReader reader(std::move(*bytes), Encoding::kUtf8);
    bool clean = reader.decoder_.feed(0xEF, reader.decoded_);
    if (second) clean &= reader.decoder_.feed(*second, reader.decoded_);
    // Only the last byte read can go back: EF BB x pushes x back and yields U+FFFD then x, while a
    // second byte other than BB is already fed.
    if (third) reader.bytes_.unget();
    reader.malformed_ = !clean;
    return reader;
  }
  if (first) bytes->unget();
  return TextReader(std::move(*bytes), Encoding::kUtf8);
}

TextReader::Unit TextReader::decodeUnit() {
  while (decodedAt_ == decoded_.size()) {
    decoded_.clear();
    decodedAt_ = 0;
    if (encoding_ == Encoding::kUtf16le) {
      std::optional<unsigned char> low = bytes_.next();
      // Little-endian: bytes 61 00 give 0x0061; surrogates are not checked, so a lone D800 passes
      // as is.
      std::optional<unsigned char> high = low ? bytes_.next() : std::nullopt;
      if (!high) return kEnd;  // a lone last byte is no code unit
      return *low | (*high << 8);
    }
    std::optional<unsigned char> byte = bytes_.next();
    if (!byte) {
      // At the end the decoder flushes an unfinished sequence; any units it adds end the loop and
      // come out before kEnd.
      if (!decoder_.finish(decoded_)) malformed_ = true;
      if (decoded_.empty()) return kEnd;
      continue;
    }
    if (!decoder_.feed(*byte, decoded_)) malformed_ = true;
  }
  return decoded_[decodedAt_++];
}

TextReader::Unit TextReader::nextUnit() {
  if (ended_) return kEnd;
  Unit unit = peeked_ != kNoUnit ? std::exchange(peeked_, kNoUnit) : decodeUnit();
  // The unit after a CR is read ahead and, if it is no LF, waits in peeked_, so CR CR LF gives CR
  // and then LF.
  if (unit == u'\r') {
    const Unit following = decodeUnit();
    if (following == u'\n') {
      unit = following;
    } else {
      peeked_ = following;
    }
  }
  if (unit == kEnd || unit == kCtrlZ) {
    // The end is sticky: after Ctrl-Z nothing more is read even if the file goes on.
    ended_ = true;
    return kEnd;
  }
  return unit;
}

TextReader::Piece TextReader::readPiece(std::u16string& piece, std::size_t limit) {
  piece.clear();
  while (piece.size() < limit) {
    const Unit unit = nextUnit();
    if (unit == kEnd) break;
    piece += static_cast<char16_t>(unit);
    if (unit == u'\n') break;
  }
  if (piece.empty()) return Piece::kEnd;
  const bool malformed = malformed_;
  malformed_ = false;
  return malformed ? Piece::kMalformed : Piece::kText;
}

}  // namespace lumora
