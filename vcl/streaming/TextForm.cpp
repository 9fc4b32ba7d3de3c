/*
 * Reads and writes the text form: a header line ("object Name: Class [n]", or "inherited" or
 * "inline" in place of "object"), then "Name = value" lines, nested objects and a closing "end".
 * TextReader is a tokenizer with one token of lookahead under a recursive-descent parser. Next
 * fills tok_; each parse method checks tok_ and calls Next to consume it. Errors report the
 * current token's line. TextWriter indents two spaces a level and ends lines with CR LF, and
 * FormFloatText writes each float with 16 significant digits.
 */
#include "TextForm.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

enum TTokenKind { tkEof, tkSymbol, tkIdent, tkString, tkNumber };

struct TToken {
  TTokenKind Kind = tkEof;
  char Symbol = 0;
  std::string Text;  // identifier, or the number as written
  std::u16string Str;
  bool IsFloat = false;
  // Lowered, so 'S' and 's' are both stored as 's'.
  char Suffix = 0;  // s, c, d or f after a float
  // The line on which the token starts.
  std::size_t Line = 1;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Includes digits; Next does not let an identifier start with one.
bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsDigit(c);
}
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class TextReader {
 public:
  // Keeps a reference to s, which must outlive the reader.
  explicit TextReader(const std::string& s) : s_(s) {}

  // Primes the first token; anything after the root's "end" is an error.
  TFormObject ReadFile() {
    Next();
    TFormObject root = ReadObject(0);
    if (tok_.Kind != tkEof) Error("End of file expected");
    return root;
  }

 private:
  [[noreturn]] void Error(const std::string& what) { ErrorAt(what, tok_.Line); }
  // Used where the scanner works on raw characters instead of tokens, so the line is line_ rather
  // than the token's line.
  [[noreturn]] void ErrorAt(const std::string& what, std::size_t line) {
    throw EReadError(what + TFormPos{false, line}.Text());
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  // Returns '\0' past the end, so lookahead never indexes out of range.
  char Char() const { return AtEnd() ? '\0' : s_[pos_]; }
  char CharAt(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  void SkipBlanks() {
    while (!AtEnd()) {
      char c = s_[pos_];
      // The count rises as a '\n' is passed, so "\r\n" counts one line and a lone '\r' none.
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
      ++pos_;
    }
  }

  void Next() {
    SkipBlanks();
    tok_ = TToken();
    tok_.Line = line_;
    if (AtEnd()) return;
    char c = s_[pos_];
    if (IsIdentChar(c) && !IsDigit(c)) return ReadIdent();
    if (c == '\'' || c == '#') return ReadString();
    // A sign starts a number only when a digit follows: "-5" is a number, while "- 5" is the
    // symbol '-' followed by 5.
    if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && IsDigit(CharAt(pos_ + 1))))
      return ReadNumber();
    // Any other character is a one-character symbol.
    tok_.Kind = tkSymbol;
    tok_.Symbol = c;
    ++pos_;
  }

  void ReadIdent() {
    std::size_t start = pos_;
    while (IsIdentChar(Char()) || Char() == '.') ++pos_;
    tok_.Kind = tkIdent;
    tok_.Text = s_.substr(start, pos_ - start);
    if (!IsFormIdent(tok_.Text, true)) Error("Invalid identifier " + tok_.Text);
  }

  void ReadString() {
    tok_.Kind = tkString;
    // Adjacent pieces form one token: 'It''s'#13#10 is the string "It's" followed by CR and LF.
    while (Char() == '\'' || Char() == '#') {
      if (Char() == '#') {
        ++pos_;
        ReadCharCode();
        continue;
      }
      ++pos_;
      for (;;) {
        if (AtEnd() || Char() == '\n' || Char() == '\r') Error("Unterminated string");
        char ch = s_[pos_++];
        if (ch == '\'') {
          // A doubled quote stands for one quote; a single one closes the piece.
          if (Char() != '\'') break;
          ++pos_;
        }
        // Each byte becomes the code unit of the same value.
        tok_.Str += static_cast<char16_t>(static_cast<unsigned char>(ch));
      }
    }
  }

  // #65 or #$41: one UTF-16 code unit.
  void ReadCharCode() {
    bool hex = Char() == '$';
    if (hex) ++pos_;
    unsigned long code = 0;
    std::size_t digits = 0;
    // At most 8 digits. The check below refuses a ninth digit, no digits at all, and codes past
    // 0xFFFF: #65 and #$41 both give 'A', while #70000 fails.
    for (; digits < 8; ++digits, ++pos_) {
      int d = hex ? HexDigit(Char()) : IsDigit(Char()) ? Char() - '0' : -1;
      if (d < 0) break;
      code = code * (hex ? 16 : 10) + d;
    }
    if (digits == 0 || code > 0xFFFF || (hex ? HexDigit(Char()) : IsDigit(Char()) ? 0 : -1) >= 0)
      Error("Invalid string constant");
    tok_.Str += static_cast<char16_t>(code);
  }

  void ReadNumber() {
    std::size_t start = pos_;
    tok_.Kind = tkNumber;
    if (Char() == '$') {
      ++pos_;
      while (HexDigit(Char()) >= 0) ++pos_;
    } else {
      if (Char() == '-' || Char() == '+') ++pos_;
      while (IsDigit(Char())) ++pos_;
      // A fraction needs a digit after the '.', so "1." is the integer 1 followed by the symbol
      // '.'.
      if (Char() == '.' && IsDigit(CharAt(pos_ + 1))) {
        tok_.IsFloat = true;
        for (++pos_; IsDigit(Char());) ++pos_;
      }
      if ((Char() == 'e' || Char() == 'E') &&
          (IsDigit(CharAt(pos_ + 1)) ||
           ((CharAt(pos_ + 1) == '-' || CharAt(pos_ + 1) == '+') && IsDigit(CharAt(pos_ + 2))))) {
        tok_.IsFloat = true;
        // Steps over the 'e' and the sign or first digit; the loop takes the rest.
        pos_ += 2;
        while (IsDigit(Char())) ++pos_;
      }
      char suffix = Char();
      // The suffix letter counts only when no identifier character follows it: "2s" is a single,
      // while "2sx" fails below as an invalid number.
      if (std::strchr("sScCdDfF", suffix) && suffix && !IsIdentChar(CharAt(pos_ + 1))) {
        tok_.IsFloat = true;
        tok_.Suffix = static_cast<char>(suffix | 0x20);
        ++pos_;
      }
    }
    // Text leaves the suffix out, so ParseFloat sees only the digits.
    tok_.Text = s_.substr(start, pos_ - start - (tok_.Suffix ? 1 : 0));
    // A letter or digit right after the number, as in "12abc", is refused.
    if (IsIdentChar(Char())) Error("Invalid number");
  }

  bool IsSymbol(char c) const { return tok_.Kind == tkSymbol && tok_.Symbol == c; }
  bool IsWord(const char* w) const { return tok_.Kind == tkIdent && SameText(tok_.Text, w); }
  bool IsObjectStart() const { return IsWord("object") || IsWord("inherited") || IsWord("inline"); }
  void Expect(char c) {
    if (!IsSymbol(c)) Error(std::string("'") + c + "' expected");
    Next();
  }
  std::string Ident(bool dotted) {
    // Without dotted, class names, object names and set members may not contain '.'.
    if (tok_.Kind != tkIdent || (!dotted && tok_.Text.find('.') != std::string::npos))
      Error("Identifier expected");
    std::string s = tok_.Text;
    Next();
    return s;
  }
  void Nest(int depth) {
    if (depth > MaxFormNesting) Error("Nesting too deep");
  }

  std::int64_t Integer() {
    if (tok_.Kind != tkNumber || tok_.IsFloat) Error("Integer expected");
    std::int64_t v = ParseInteger(tok_.Text);
    Next();
    return v;
  }

  std::int64_t ParseInteger(const std::string& text) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (*b == '$') {
      std::uint64_t u;
      // Hex is parsed as unsigned 64-bit and then cast, so $FFFFFFFFFFFFFFFF reads as -1.
      auto r = std::from_chars(b + 1, e, u, 16);
      if (r.ec != std::errc() || r.ptr != e) Error("Invalid number");
      return static_cast<std::int64_t>(u);
    }
    // from_chars accepts '-' but not '+', so '+' is stripped first.
    if (*b == '+') ++b;
    std::int64_t v;
    auto r = std::from_chars(b, e, v);
    // A decimal outside int64, or anything left unparsed, fails here.
    if (r.ec != std::errc() || r.ptr != e) Error("Integer out of range");
    return v;
  }

  double ParseFloat(const std::string& text) {
    const char* b = text.data();
    if (*b == '+') ++b;
    double v;
    auto r = std::from_chars(b, text.data() + text.size(), v);
    // Overflow shows up as an error code or as infinity; both are refused.
    if (r.ec != std::errc() || !std::isfinite(v)) Error("Invalid floating point value");
    return v;
  }

  TFormObject ReadObject(int depth) {
    Nest(depth);
    if (!IsObjectStart()) Error("'object' expected");
    TFormObject o;
    o.Pos = {false, tok_.Line};
    // The header word gives the flags; the child position flag is added below when a "[n]"
    // follows.
    o.Flags = IsWord("inherited") ? ffInherited : IsWord("inline") ? ffInline : 0u;
    Next();
    std::string first = Ident(false);
    // With "Name: Class" the first identifier is the name; alone, it is the class.
    if (IsSymbol(':')) {
      Next();
      o.Name = first;
      o.ClassName = Ident(false);
    } else {
      o.ClassName = first;
    }
    if (IsSymbol('[')) {
      Next();
      o.Flags |= ffChildPos;
      o.ChildPos = Integer();
      Expect(']');
    }
    while (tok_.Kind == tkIdent && !IsObjectStart() && !IsWord("end"))
      o.Properties.push_back(ReadProperty(depth));
    while (IsObjectStart()) o.Children.push_back(ReadObject(depth + 1));
    // All properties come before the first child, so a property after a child fails here.
    if (!IsWord("end")) Error("'end' expected");
    Next();
    return o;
  }

  TFormProperty ReadProperty(int depth) {
    TFormProperty p;
    p.Pos = {false, tok_.Line};
    p.Name = tok_.Text;
    // From ReadItem the current identifier may be "object" or one of the other keywords, which are
    // refused here.
    if (IsFormKeyword(p.Name)) Error("'end' expected");
    Next();
    Expect('=');
    p.Value = ReadValue(depth);
    return p;
  }

  TFormValue ReadValue(int depth) {
    TFormValue v;
    switch (tok_.Kind) {
      case tkNumber:
        ReadNumberValue(v);
        Next();
        return v;
      case tkString:
        v.Type = vaString;
        v.Str = tok_.Str;
        Next();
        // Only strings join with '+': 'a' + 'b' is one value, and a number after '+' fails.
        while (IsSymbol('+')) {
          Next();
          if (tok_.Kind != tkString) Error("String expected");
          v.Str += tok_.Str;
          Next();
        }
        return v;
      case tkIdent:
        if (IsFormKeyword(tok_.Text)) Error("Value expected");
        ReadIdentValue(v);
        Next();
        return v;
      case tkSymbol:
        break;
      case tkEof:
        Error("Value expected");
    }
    switch (tok_.Symbol) {
      case '[':
        v.Type = vaSet;
        Next();
        // Members are separated by commas; "[]" is the empty set.
        while (!IsSymbol(']')) {
          v.Members.push_back(Ident(false));
          if (IsSymbol(',')) Next();
          else if (!IsSymbol(']')) Error("']' expected");
        }
        Next();
        return v;
      case '(':
        Nest(depth + 1);
        v.Type = vaList;
        Next();
        while (!IsSymbol(')')) {
          // End of file would otherwise reach ReadValue and fail with a less telling message.
          if (tok_.Kind == tkEof) Error("')' expected");
          v.Items.push_back(ReadValue(depth + 1));
        }
        Next();
        return v;
      case '{':
        v.Type = vaBinary;
        // The scanner still stands just after the '{', so the digits are read as raw characters;
        // Next then reads the token after the '}'.
        ReadBinaryData(v.Bytes);
        Next();
        return v;
      case '<':
        Nest(depth + 1);
        v.Type = vaCollection;
        Next();
        while (!IsSymbol('>')) v.Collection.push_back(ReadItem(depth + 1));
        Next();
        return v;
    }
    // Any other symbol cannot start a value.
    Error("Value expected");
  }

  void ReadNumberValue(TFormValue& v) {
    static const struct {
      char Suffix;
      TValueType Type;
    } kinds[] = {{0, vaExtended}, {'s', vaSingle}, {'d', vaDate}, {'f', vaDouble}, {'c', vaCurrency}};
    if (!tok_.IsFloat) {
      v.Type = vaInt64;
      v.Int = ParseInteger(tok_.Text);
      return;
    }
    // The suffix picks the type: 's' single, 'd' date, 'f' double, 'c' currency, and none
    // extended. These match the suffixes TextWriter writes.
    for (const auto& k : kinds)
      if (k.Suffix == tok_.Suffix) v.Type = k.Type;
    if (v.Type == vaCurrency) {
      v.Int = CurrencyTicks(tok_.Text);
      return;
    }
    v.Float = ParseFloat(tok_.Text);
    if (v.Type == vaSingle) {
      // Rounded to the nearest single so that the value equals what a single can hold.
      if (!NearestSingle(v.Float, v.Float)) Error("Invalid floating point value");
    }
  }

  // Currency is written as its count of ten-thousandths.
  std::int64_t CurrencyTicks(const std::string& text) {
    // The text counts ten-thousandths: "12500c" is 12500. A text with a point or exponent is
    // rounded under the current rounding mode, so "2.5c" gives 2 under the default.
    if (text.find_first_of(".eE") == std::string::npos) return ParseInteger(text);
    double f = std::nearbyint(ParseFloat(text));
    // The bounds are ±2^63; 2^63 itself does not fit int64, so the upper bound is exclusive.
    if (!(f >= -9.2233720368547758e18 && f < 9.2233720368547758e18)) Error("Invalid floating point value");
    return static_cast<std::int64_t>(f);
  }

  void ReadIdentValue(TFormValue& v) {
    static const struct {
      const char* Word;
      TValueType Type;
    } words[] = {{"False", vaFalse}, {"True", vaTrue}, {"nil", vaNil}, {"Null", vaNull}};
    // Compared without case, so "true" and "NIL" are the constants and not identifiers.
    for (const auto& w : words)
      if (SameText(tok_.Text, w.Word)) {
        v.Type = w.Type;
        return;
      }
    v.Type = vaIdent;
    v.Ident = tok_.Text;
  }

  // Hex digit pairs up to '}', across lines; the current token is '{'.
  void ReadBinaryData(std::vector<std::uint8_t>& out) {
    int high = -1;
    for (;;) {
      // Blanks may come anywhere, even between the two digits of a byte; line_ still counts the
      // lines passed.
      SkipBlanks();
      char c = Char();
      if (c == '}') break;
      int d = HexDigit(c);
      // A missing '}' reaches the end, where Char gives '\0', which is not a hex digit.
      if (d < 0) ErrorAt("Invalid binary value", line_);
      ++pos_;
      if (high < 0) {
        high = d;
      } else {
        out.push_back(static_cast<std::uint8_t>(high << 4 | d));
        high = -1;
      }
    }
    // An odd count of digits is refused.
    if (high >= 0) ErrorAt("Invalid binary value", line_);
    // Steps past the '}', so the caller's Next starts after it.
    ++pos_;
  }

  TFormItem ReadItem(int depth) {
    if (!IsWord("item")) Error("'item' expected");
    Next();
    TFormItem item;
    if (IsSymbol('[')) {
      Next();
      item.HasOrder = true;
      item.Order = Integer();
      // The binary form tells an order from the item by its 8-32-bit code.
      if (item.Order < INT32_MIN || item.Order > INT32_MAX) Error("Integer out of range");
      Expect(']');
    }
    while (tok_.Kind == tkIdent && !IsWord("end")) item.Properties.push_back(ReadProperty(depth));
    if (!IsWord("end")) Error("'end' expected");
    Next();
    return item;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  TToken tok_;
};

// Printable characters per string chunk; BytesPerLine gives 64 hex digits per line.
const int LineLength = 64;
const int BytesPerLine = 32;

class TextWriter {
 public:
  std::string Out;

  void Object(const TFormObject& o, int level) {
    Indent(level);
    // With both flags set, inherited is written; the reader takes only one of the words.
    Out += o.Flags & ffInherited ? "inherited " : o.Flags & ffInline ? "inline " : "object ";
    if (!o.Name.empty()) Out += o.Name + ": ";
    Out += o.ClassName;
    // For example "object Panel1: TPanel [2]".
    if (o.Flags & ffChildPos) Out += " [" + std::to_string(o.ChildPos) + "]";
    Out += "\r\n";
    Properties(o.Properties, level + 1);
    for (const TFormObject& c : o.Children) Object(c, level + 1);
    Indent(level);
    Out += "end\r\n";
  }

 private:
  void Indent(int level) { Out.append(2 * level, ' '); }
  void NewLine(int level) {
    Out += "\r\n";
    Indent(level);
  }
  void Properties(const std::vector<TFormProperty>& props, int level) {
    for (const TFormProperty& p : props) {
      Indent(level);
      Out += p.Name + " = ";
      Value(p.Value, level);
      Out += "\r\n";
    }
  }

  void Value(const TFormValue& v, int level) {
    switch (v.Type) {
      case vaInt8: case vaInt16: case vaInt32: case vaInt64:
        // Each integer code is written in decimal; the reader gives vaInt64 back.
        Out += std::to_string(v.Int);
        return;
      case vaExtended:
        Out += FormFloatText(v.Float);
        return;
      case vaSingle:
        Out += FormFloatText(v.Float) + "s";
        return;
      case vaDate:
        Out += FormFloatText(v.Float) + "d";
        return;
      case vaDouble:
        Out += FormFloatText(v.Float) + "f";
        return;
      case vaCurrency:
        // The tick count with 'c'; CurrencyTicks reads text without a point back exactly.
        Out += std::to_string(v.Int) + "c";
        return;
      case vaString: case vaLString: case vaWString: case vaUTF8String:
        String(v.Str, level);
        return;
      case vaIdent:
        Out += v.Ident;
        return;
      case vaFalse:
        Out += "False";
        return;
      case vaTrue:
        Out += "True";
        return;
      case vaNil:
        Out += "nil";
        return;
      case vaNull:
        Out += "Null";
        return;
      case vaSet:
        Set(v.Members);
        return;
      case vaList:
        Out += "(";
        // Each item goes on its own line one level deeper; ')' follows the last item on its line.
        for (const TFormValue& item : v.Items) {
          NewLine(level + 1);
          Value(item, level + 1);
        }
        Out += ")";
        return;
      case vaBinary:
        Binary(v.Bytes, level);
        return;
      case vaCollection:
        Collection(v.Collection, level);
        return;
    }
  }

  void Set(const std::vector<std::string>& members) {
    Out += "[";
    for (std::size_t i = 0; i < members.size(); ++i) Out += (i ? ", " : "") + members[i];
    Out += "]";
  }

  void Binary(const std::vector<std::uint8_t>& bytes, int level) {
    static const char hex[] = "0123456789ABCDEF";
    Out += "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // A new line starts at each multiple of 32 bytes, the first included.
      if (i % BytesPerLine == 0) NewLine(level + 1);
      Out += hex[bytes[i] >> 4];
      Out += hex[bytes[i] & 15];
    }
    Out += "}";
  }

  void Collection(const std::vector<TFormItem>& items, int level) {
    Out += "<";
    for (const TFormItem& item : items) {
      NewLine(level + 1);
      Out += "item";
      // The order is written only when HasOrder is set, so a missing order stays missing after a
      // round trip.
      if (item.HasOrder) Out += " [" + std::to_string(item.Order) + "]";
      Out += "\r\n";
      Properties(item.Properties, level + 2);
      Indent(level + 1);
      // '>' follows the last "end" on its line.
      Out += "end";
    }
    Out += ">";
  }

  // Printable ASCII in quotes, anything else as #n; past 64 characters the
  // value starts on the next line and goes on in chunks joined by " +".
  void String(const std::u16string& s, int level) {
    if (s.empty()) {
      Out += "''";
      return;
    }
    // A string longer than 64 units starts on the next line, one level deeper.
    if (s.size() > LineLength) NewLine(level + 1);
    std::size_t i = 0, lineStart = 0;
    while (i < s.size()) {
      if (Printable(s[i])) {
        Out += '\'';
        // A quoted run stops at the chunk's 64-unit limit; codes written as #n count one unit each
        // toward it.
        while (i < s.size() && Printable(s[i]) && i - lineStart < LineLength)
          Out += static_cast<char>(s[i++]);
        Out += '\'';
      } else {
        Out += '#';
        Out += std::to_string(static_cast<unsigned>(s[i++]));
      }
      // The reader joins the " +" pieces back into one string; "a'b" comes out as 'a'#39'b'.
      if (i - lineStart >= LineLength && i < s.size()) {
        Out += " +";
        NewLine(level + 1);
        lineStart = i;
      }
    }
  }
  // The quote is left out so that it is written as #39.
  static bool Printable(char16_t c) { return c >= 32 && c <= 126 && c != '\''; }
};

}  // namespace

TFormObject ReadTextForm(const std::string& Text) { return TextReader(Text).ReadFile(); }

std::string WriteTextForm(const TFormObject& Root) {
  TextWriter w;
  w.Object(Root, 0);
  return w.Out;
}

std::string FormFloatText(double Value) {
  if (!std::isfinite(Value)) throw EWriteError("Invalid floating point value");
  char buf[64];
  // d.ddddddddddddddde[+-]x: 16 significant digits, correctly rounded.
  auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 15);
  std::string sci(buf, r.ptr);
  bool negative = sci[0] == '-';
  std::size_t e = sci.find('e');
  // The digits without sign and point: "1500000000000000".
  std::string digits = sci.substr(negative, 1) + sci.substr(negative + 2, e - negative - 2);
  int exponent = std::atoi(sci.c_str() + e + 1);
  // Zero, including -0.0 (written "-0.000000000000000000"), takes the fixed form.
  if (Value == 0) exponent = 0;
  std::string out(negative ? 1 : 0, '-');
  // Exponents -3 to 17 are written fixed with 18 decimals: 1.5 gives "1.500000000000000000", and
  // 0.001 gives "0.001000000000000000".
  if (exponent >= -3 && exponent < 18) {
    // Place the 16 digits around the point, then pad to 18 decimals.
    std::string whole = exponent >= 0 ? digits.substr(0, exponent + 1) : "0";
    // Only exponents 16 and 17 need zeros here: 1e17 gives 18 whole digits.
    if (exponent >= 0 && whole.size() < static_cast<std::size_t>(exponent + 1))
      whole.append(exponent + 1 - whole.size(), '0');
    std::string fraction = exponent >= 0 ? (static_cast<std::size_t>(exponent + 1) < digits.size()
                                                ? digits.substr(exponent + 1)
                                                : "")
                                         : std::string(-exponent - 1, '0') + digits;
    // The fraction has at most 18 digits in each branch, so resize only pads.
    fraction.resize(18, '0');
    out += whole;
    out += '.';
    return out + fraction;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'E';
  return out + std::to_string(exponent);
}
