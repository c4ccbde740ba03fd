#include "jvmconfig/jvm_options.h"

#include <string_view>
#include <vector>

#include "jvmconfig/splash_option.h"
#include "log/diagnostic_log.h"
#include "platform/os.h"
#include "platform/path.h"
#include "text/text_reader.h"

namespace lumora {
namespace {
// The line buffer holds 8192 code units with its terminator.
constexpr std::size_t kPieceLimit = 8191;
}  // namespace

bool appendTokenOption(const JvmContext& context, JvmOptionList& list) {
  if (!context.token) return false;
  return list.append(std::string(kTokenOptionPrefix) + *context.token);
}

namespace {

// A piece's text is what stands before its first NUL; a line feed that ends it is dropped. A piece
// that has no narrow form is left out and the reading goes on.
void appendPiece(std::u16string_view piece, JvmOptionList& list) {
  piece = piece.substr(0, piece.find(u'\0'));
  if (piece.ends_with(u'\n')) piece.remove_suffix(1);
  if (std::optional<std::string> option = os::toNarrow(piece)) list.append(std::move(*option));
}

// The pieces of one line, held until the line has been read: a line with bytes that are not
// UTF-8 anywhere in it is left out whole, not only the piece that holds them.
class LinePieces {
 public:
  void add(std::u16string piece, bool malformed) {
    malformed_ = malformed_ || malformed;
    pieces_.push_back(std::move(piece));
  }

  void appendTo(JvmOptionList& list) {
    if (!malformed_ && !takeSplashLine(pieces_, list)) {
      for (const std::u16string& piece : pieces_) appendPiece(piece, list);
    }
    pieces_.clear();
    malformed_ = false;
  }

 private:
  std::vector<std::u16string> pieces_;
  bool malformed_ = false;
};

}  // namespace

bool appendOptionsFile(const std::u16string& path, JvmOptionList& list) {
  std::optional<TextReader> reader = TextReader::open(path);
  if (!reader) return false;
  LinePieces line;
  std::u16string piece;
  for (;;) {
    const TextReader::Piece kind = reader->readPiece(piece, kPieceLimit);
    if (kind == TextReader::Piece::kEnd) break;
    const bool endsLine = piece.back() == u'\n';
    line.add(std::move(piece), kind == TextReader::Piece::kMalformed);
    if (endsLine) line.appendTo(list);
  }
  line.appendTo(list);  // a last line without a line feed
  return true;
}

std::optional<std::u16string> userOptionsFile() {
  std::optional<std::u16string> path = os::userDataFolder();
  if (!path || !pathAppend(*path, u"lumorajvmoptions.cfg")) return std::nullopt;
  return path;
}

void appendUserOptionsFile(JvmOptionList& list) {
  std::optional<std::u16string> path = userOptionsFile();
  // Only a file that was read is named: when the JVM refuses an option, the log then tells
  // whether the user's file was among its sources.
  if (path && appendOptionsFile(*path, list)) logLabelledValue(u"User JVM options:\n", *path);
}

}  // namespace lumora
