/*
 * Reads and writes the binary form of a form file: a four-byte signature, then one component
 * record made of optional flags, a class name, a name, properties closed by a zero byte and
 * children closed by a zero byte. BinaryReader walks a borrowed byte buffer with one cursor,
 * checks each read against the bytes left and throws EReadError naming the byte offset. It counts
 * nesting, so a deeply nested file fails before its recursion gets too deep. Integers of any width
 * come back as vaInt64 and strings of any coding as vaString. BinaryWriter then picks the smallest
 * code for each value and refuses a tree that the reader would read back differently.
 */
#include "BinaryForm.h"

#include <cmath>
#include <cstring>

namespace {

// Compared on four bytes. WriteBinaryForm assigns it as a C string, so its terminating zero is not
// written.
const char Signature[] = "TPF0";

class BinaryReader {
 public:
  // Only a pointer into data is kept, so data must outlive the reader; ReadBinaryForm keeps it
  // alive by using a temporary for one full expression.
  explicit BinaryReader(const std::string& data)
      : p_(reinterpret_cast<const std::uint8_t*>(data.data())), size_(data.size()) {}

  // The resource header is skipped first, because it moves the cursor past the header and cuts
  // size_ to the block it announces. The signature is checked next, and then the root is read at
  // depth 0. Bytes after the root's closing zero are not examined.
  TFormObject ReadFile() {
    SkipResourceHeader();
    Need(4);
    if (std::memcmp(p_ + pos_, Signature, 4) != 0) Fail("Invalid stream format", pos_);
    pos_ += 4;
    return ReadObject(0);
  }

 private:
  [[noreturn]] void Fail(const std::string& what, std::size_t at) {
    // The message ends in " at byte N", e.g. "Stream read error at byte 57".
    throw EReadError(what + TFormPos{true, at}.Text());
  }
  void Need(std::size_t n) {
    // Compares n with the bytes left rather than pos_ + n with size_, so a 32-bit length read from
    // the file cannot wrap the sum. This works because pos_ never passes size_.
    if (n > size_ - pos_) Fail("Stream read error", pos_);
  }
  std::uint8_t Byte() {
    Need(1);
    return p_[pos_++];
  }
  std::uint8_t Peek() {
    Need(1);
    return p_[pos_];
  }
  std::uint64_t Unsigned(int bytes) {
    Need(bytes);
    std::uint64_t v = 0;
    // Little-endian: for the bytes 34 12, the loop starts at the high byte and builds 0x1234.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p_[pos_ + i];
    pos_ += bytes;
    return v;
  }
  std::string Bytes(std::size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return s;
  }
  // One length byte (0 to 255) followed by that many bytes.
  std::string ShortString() { return Bytes(Byte()); }
  std::string Name(bool dotted, bool allowEmpty) {
    // The error offset is taken before the length byte is read, so it points at the start of the
    // name.
    std::size_t at = pos_;
    std::string s = ShortString();
    if (s.empty() && allowEmpty) return s;
    if (!IsFormIdent(s, dotted)) Fail("Invalid identifier", at);
    return s;
  }
  void Nest(int depth) {
    if (depth > MaxFormNesting) Fail("Nesting too deep", pos_);
  }

  // FF 0A 00, the class name, its terminating zero, 30 10, then the size of
  // what follows; the form data ends there.
  void SkipResourceHeader() {
    // Data that does not start with these three bytes has no header, and pos_ stays 0.
    if (size_ < 3 || p_[0] != 0xFF || p_[1] != 0x0A || p_[2] != 0x00) return;
    pos_ = 3;
    // Scans the class name to its zero; Byte fails at the end of the data if there is none.
    while (Byte() != 0) {
    }
    std::size_t at = pos_;
    if (Byte() != 0x30 || Byte() != 0x10) Fail("Invalid stream format", at);
    std::uint64_t length = Unsigned(4);
    Need(length);
    // From here on, Need sees only the announced block, so bytes after it cannot be read as form
    // data.
    size_ = pos_ + length;
  }

  TFormObject ReadObject(int depth) {
    Nest(depth);
    TFormObject o;
    o.Pos = {true, pos_};
    // Any byte from F0 to FF opens a flags header, and its low four bits are the flags. For
    // example, F3 means inherited plus a child position, so an integer follows. F5 asks for both
    // inherited and inline, and F8 sets an unknown bit; both are refused.
    if ((Peek() & 0xF0) == 0xF0) {
      std::size_t at = pos_;
      o.Flags = Byte() & 0x0F;
      // Text names one of inherited and inline, so a header cannot be both.
      bool both = (o.Flags & ffInherited) && (o.Flags & ffInline);
      if (both || (o.Flags & ~(ffInherited | ffChildPos | ffInline))) Fail("Invalid stream format", at);
      if (o.Flags & ffChildPos) o.ChildPos = ReadInteger();
    }
    o.ClassName = Name(false, false);
    // The object name may be empty; the class name may not.
    o.Name = Name(false, true);
    while (Peek() != 0) o.Properties.push_back(ReadProperty(depth));
    // Skips the zero that closed the properties; Peek has already checked that it is there.
    ++pos_;
    while (Peek() != 0) o.Children.push_back(ReadObject(depth + 1));
    // Skips the zero that closed the children.
    ++pos_;
    return o;
  }

  TFormProperty ReadProperty(int depth) {
    TFormProperty p;
    p.Pos = {true, pos_};
    std::size_t at = pos_;
    p.Name = Name(true, false);
    // Offset at is the name's length byte, so the error points at the property.
    if (IsFormKeyword(p.Name)) Fail("Invalid identifier", at);
    p.Value = ReadValue(depth);
    return p;
  }

  // Reads a whole value and accepts it only as an integer. Because ReadValue turns every integer
  // width into vaInt64, a child position or item order written as 8, 16 or 32 bits is accepted.
  std::int64_t ReadInteger() {
    std::size_t at = pos_;
    TFormValue v = ReadValue(0);
    if (v.Type != vaInt64) Fail("Invalid stream format", at);
    return v.Int;
  }

  // A 10-byte extended goes through ExtendedToDouble, 4 bytes are the bits of a float, and 8 bytes
  // the bits of a double. The offset at is the value's code byte, so a NaN or infinity is reported
  // there.
  double ReadFloat(int bytes, std::size_t at) {
    double v = 0;
    bool ok = true;
    if (bytes == 10) {
      Need(10);
      ok = ExtendedToDouble(p_ + pos_, v);
      pos_ += 10;
    } else if (bytes == 4) {
      std::uint32_t u = static_cast<std::uint32_t>(Unsigned(4));
      float f;
      std::memcpy(&f, &u, 4);
      v = f;
    } else {
      std::uint64_t u = Unsigned(8);
      std::memcpy(&v, &u, 8);
    }
    if (!ok || !std::isfinite(v)) Fail("Invalid floating point value", at);
    return v;
  }

  std::u16string Latin1(const std::string& s) {
    std::u16string out;
    // The cast goes through unsigned char so that bytes from 0x80 up do not sign-extend: byte 0xE9
    // becomes unit 0x00E9.
    for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
  }

  TFormValue ReadValue(int depth) {
    std::size_t at = pos_;
    TFormValue v;
    // The code byte is cast without a check; codes outside the switch reach default and fail.
    v.Type = static_cast<TValueType>(Byte());
    switch (v.Type) {
      case vaNull: case vaFalse: case vaTrue: case vaNil:
        break;
      case vaInt8:
        // Sign-extended: byte FF reads as -1, not 255.
        v.Int = static_cast<std::int8_t>(Unsigned(1));
        v.Type = vaInt64;
        break;
      case vaInt16:
        v.Int = static_cast<std::int16_t>(Unsigned(2));
        v.Type = vaInt64;
        break;
      case vaInt32:
        v.Int = static_cast<std::int32_t>(Unsigned(4));
        v.Type = vaInt64;
        break;
      case vaInt64:
        v.Int = static_cast<std::int64_t>(Unsigned(8));
        break;
      case vaCurrency:
        // Currency is kept as the raw 64-bit count, with no conversion.
        v.Int = static_cast<std::int64_t>(Unsigned(8));
        break;
      case vaExtended:
        v.Float = ReadFloat(10, at);
        break;
      case vaSingle:
        v.Float = ReadFloat(4, at);
        break;
      case vaDouble: case vaDate:
        v.Float = ReadFloat(8, at);
        break;
      case vaString:
        v.Str = Latin1(ShortString());
        break;
      case vaLString:
        v.Str = Latin1(Bytes(Unsigned(4)));
        v.Type = vaString;
        break;
      case vaWString: {
        std::uint64_t count = Unsigned(4);
        // Checks the whole 2 × count bytes at once, so a huge count fails before any unit is read.
        Need(count * 2);
        for (std::uint64_t i = 0; i < count; ++i) v.Str += static_cast<char16_t>(Unsigned(2));
        v.Type = vaString;
        break;
      }
      case vaUTF8String:
        if (!Utf8ToUtf16(Bytes(Unsigned(4)), v.Str)) Fail("Invalid UTF-8 string", at);
        v.Type = vaString;
        break;
      case vaIdent:
        v.Ident = Name(true, false);
        // at + 1 skips the code byte to point at the identifier's length byte.
        if (IsFormKeyword(v.Ident)) Fail("Invalid identifier", at + 1);
        break;
      case vaBinary: {
        std::string b = Bytes(Unsigned(4));
        v.Bytes.assign(b.begin(), b.end());
        break;
      }
      case vaSet:
        // An empty name ends the set, so a set cannot hold an empty member.
        for (std::string m; !(m = Name(false, true)).empty();) v.Members.push_back(m);
        break;
      case vaList:
        // A list counts as one level of nesting, as an object does, so nested lists are bounded by
        // MaxFormNesting.
        Nest(depth + 1);
        while (Peek() != vaNull) v.Items.push_back(ReadValue(depth + 1));
        ++pos_;
        break;
      case vaCollection:
        Nest(depth + 1);
        while (Peek() != vaNull) v.Collection.push_back(ReadItem(depth + 1));
        ++pos_;
        break;
      default:
        Fail("Invalid stream format", at);
    }
    return v;
  }

  TFormItem ReadItem(int depth) {
    TFormItem item;
    TValueType t = static_cast<TValueType>(Peek());
    // An order is present only when the next code is an 8-, 16- or 32-bit integer. The vaList code
    // that opens the item is distinct from these, so one peek tells the two apart.
    if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
      item.HasOrder = true;
      item.Order = ReadInteger();
    }
    std::size_t at = pos_;
    if (Byte() != vaList) Fail("Invalid stream format", at);
    while (Peek() != 0) item.Properties.push_back(ReadProperty(depth));
    ++pos_;
    return item;
  }

  const std::uint8_t* p_;
  std::size_t size_;
  // The cursor; the invariant pos_ <= size_ is what makes the subtraction in Need safe.
  std::size_t pos_ = 0;
};

// Every length byte and list end of the binary form shares its values with
// a marker the reader looks for at the same place; what would read back as
// the marker is refused rather than written.
class BinaryWriter {
 public:
  // WriteBinaryForm seeds this with the signature before the root is written.
  std::string Out;

  void Object(const TFormObject& o) {
    // Set before this object's properties, all of which are written before a child replaces the
    // value, so errors name the component being written.
    component_ = Shown(o.Name.empty() ? o.ClassName : o.Name);
    // A header with flags starts F0-FF, so without flags a class name that
    // long would read as them; an empty one as the end of the children.
    if (!o.Flags && o.ClassName.size() >= 0xF0)
      Refuse("", "a class name of " + std::to_string(o.ClassName.size()) +
                     " characters reads as the flags of a component header (at most 239 without flags)");
    NonEmpty(o.ClassName, "", "class name", "end of the children");
    if (o.Flags) {
      // The flags go in the low nibble: inherited plus a child position gives F3.
      Byte(0xF0 | o.Flags);
      if (o.Flags & ffChildPos) Integer(o.ChildPos);
    }
    ShortString(o.ClassName, "", "class name");
    ShortString(o.Name, "", "name");
    for (const TFormProperty& p : o.Properties) Property(p);
    // The zero that ends the properties; the next one ends the children.
    Byte(0);
    for (const TFormObject& c : o.Children) Object(c);
    Byte(0);
  }

 private:
  void Byte(unsigned b) { Out += static_cast<char>(b); }
  void Unsigned(std::uint64_t v, int bytes) {
    // Low byte first, matching the reader. Negative values come out in two's complement: -2 in two
    // bytes is FE FF.
    for (int i = 0; i < bytes; ++i, v >>= 8) Byte(v & 0xFF);
  }
  // Truncates to 32 characters plus "..." so that a long name keeps error messages short.
  static std::string Shown(const std::string& s) { return s.size() > 32 ? s.substr(0, 32) + "..." : s; }
  // "Error writing Panel1.Items: ..."; Property is empty for the header.
  [[noreturn]] void Refuse(const std::string& property, const std::string& why) const {
    throw EWriteError("Error writing " + component_ + (property.empty() ? "" : "." + property) + ": " + why);
  }
  void NonEmpty(const std::string& s, const std::string& property, const char* what, const char* end) const {
    if (s.empty()) Refuse(property, std::string("an empty ") + what + " reads as the " + end);
  }
  void ShortString(const std::string& s, const std::string& property, const char* what) {
    if (s.size() > 255)
      Refuse(property, std::string("the ") + what + " " + Shown(s) + " is longer than 255 characters");
    Byte(s.size());
    Out += s;
  }
  void Property(const TFormProperty& p) {
    NonEmpty(p.Name, "", "property name", "end of the properties");
    ShortString(p.Name, "", "property name");
    // Remembered for errors raised inside the value.
    property_ = p.Name;
    Value(p.Value);
  }
  void Integer(std::int64_t v) {
    // The smallest code that holds v: 100 goes as vaInt8, 200 and -129 as vaInt16, and 70000 as
    // vaInt32.
    if (v >= -128 && v <= 127) {
      Byte(vaInt8);
      Unsigned(v, 1);
    } else if (v >= -32768 && v <= 32767) {
      Byte(vaInt16);
      Unsigned(v, 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      Byte(vaInt32);
      Unsigned(v, 4);
    } else {
      Byte(vaInt64);
      Unsigned(v, 8);
    }
  }
  void String(const std::u16string& s) {
    // Any unit above 0xFF forces the wide form. Otherwise each unit fits one byte and reads back
    // through Latin1: "é" (0xE9) stays 8-bit.
    bool wide = false;
    for (char16_t c : s) wide |= c > 0xFF;
    if (wide) {
      Byte(vaWString);
      Unsigned(s.size(), 4);
      for (char16_t c : s) Unsigned(c, 2);
      return;
    }
    // The short form holds up to 255 units after its length byte; longer text takes a 4-byte
    // length.
    if (s.size() <= 255) {
      Byte(vaString);
      Byte(s.size());
    } else {
      Byte(vaLString);
      Unsigned(s.size(), 4);
    }
    for (char16_t c : s) Byte(c);
  }
  void Float(TValueType type, double v) {
    Byte(type);
    if (type == vaExtended) {
      std::uint8_t e[10];
      DoubleToExtended(v, e);
      Out.append(reinterpret_cast<const char*>(e), 10);
    } else if (type == vaSingle) {
      // Narrowing to float may round the value.
      float f = static_cast<float>(v);
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      Unsigned(u, 4);
    } else {
      std::uint64_t u;
      std::memcpy(&u, &v, 8);
      Unsigned(u, 8);
    }
  }
  void Value(const TFormValue& v) {
    // The stored code is not trusted for width: a vaInt8 value of 1000 is written as vaInt16, and
    // a vaLString is written short if it fits.
    switch (v.Type) {
      case vaInt8: case vaInt16: case vaInt32: case vaInt64:
        Integer(v.Int);
        break;
      case vaExtended: case vaSingle: case vaDouble: case vaDate:
        Float(v.Type, v.Float);
        break;
      case vaCurrency:
        Byte(vaCurrency);
        Unsigned(v.Int, 8);
        break;
      case vaString: case vaLString: case vaWString:
        String(v.Str);
        break;
      case vaUTF8String: {
        std::string u = Utf16ToUtf8(v.Str);
        Byte(vaUTF8String);
        Unsigned(u.size(), 4);
        Out += u;
        break;
      }
      case vaIdent:
        Byte(vaIdent);
        ShortString(v.Ident, property_, "identifier");
        break;
      case vaBinary:
        Byte(vaBinary);
        Unsigned(v.Bytes.size(), 4);
        Out.append(v.Bytes.begin(), v.Bytes.end());
        break;
      case vaSet:
        Byte(vaSet);
        for (const std::string& m : v.Members) {
          NonEmpty(m, property_, "set member", "end of the set");
          ShortString(m, property_, "set member");
        }
        Byte(0);
        break;
      case vaList:
        Byte(vaList);
        for (const TFormValue& item : v.Items) {
          // Would be read back as the list's end code.
          if (item.Type == vaNull) Refuse(property_, "Null in a list reads as the end of the list");
          Value(item);
        }
        Byte(vaNull);
        break;
      case vaCollection: {
        Byte(vaCollection);
        // Saved because the item properties written in the loop reassign property_; it is restored
        // after the collection.
        const std::string property = property_;
        for (const TFormItem& item : v.Collection) {
          // The reader tells an order from its item by an 8- to 32-bit code.
          if (item.HasOrder && (item.Order < INT32_MIN || item.Order > INT32_MAX))
            Refuse(property, "the item order " + std::to_string(item.Order) + " does not fit 32 bits");
          // Within 32 bits, Integer picks one of the three codes the reader peeks for.
          if (item.HasOrder) Integer(item.Order);
          Byte(vaList);
          for (const TFormProperty& p : item.Properties) Property(p);
          Byte(0);
        }
        Byte(vaNull);
        property_ = property;
        break;
      }
      // These carry no data, so the code byte alone is written.
      default:  // vaNull, vaFalse, vaTrue, vaNil carry no data
        Byte(v.Type);
    }
  }

  std::string component_;  // the component and property being written, for errors
  std::string property_;
};

}  // namespace

TFormObject ReadBinaryForm(const std::string& Data) { return BinaryReader(Data).ReadFile(); }

std::string WriteBinaryForm(const TFormObject& Root) {
  BinaryWriter w;
  w.Out = Signature;
  w.Object(Root);
  return w.Out;
}

// Matches either a bare signature or the resource header's first three bytes. The second compare
// takes an explicit count of 3 because the literal contains a zero byte. Data shorter than a
// prefix compares unequal.
bool IsBinaryForm(const std::string& Data) {
  return Data.compare(0, 4, Signature) == 0 || Data.compare(0, 3, "\xFF\x0A\x00", 3) == 0;
}

// Writes an 80-bit extended: a 64-bit mantissa with an explicit leading bit, then a 15-bit
// exponent with bias 16383, and the sign in the top bit of the last byte. For 1.0, frexp gives m =
// 0.5 and e = 1, so the mantissa is 2^63 and the exponent 0x3FFF. The bytes are seven zeros, then
// 80 FF 3F.
void DoubleToExtended(double Value, std::uint8_t Out[10]) {
  std::uint64_t mantissa = 0;
  unsigned exponent = 0;
  if (Value != 0) {
    int e;
    double m = std::frexp(std::fabs(Value), &e);  // Value = m * 2^e, 0.5 <= m < 1
    mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    exponent = static_cast<unsigned>(e - 1 + 16383);
  }
  // signbit also catches -0.0, which keeps its sign with a zero exponent.
  if (std::signbit(Value)) exponent |= 0x8000;
  for (int i = 0; i < 8; ++i) Out[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  Out[8] = static_cast<std::uint8_t>(exponent);
  Out[9] = static_cast<std::uint8_t>(exponent >> 8);
}

// The value is mantissa × 2^(exponent − 16383 − 63). For 1.0, that is 2^63 × 2^−63. An all-ones
// exponent is refused.
bool ExtendedToDouble(const std::uint8_t In[10], double& Value) {
  std::uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | In[i];
  unsigned exponent = In[8] | (In[9] & 0x7F) << 8;
  if (exponent == 0x7FFF) return false;
  // Exponents far outside a double's range would only give 0 or infinity;
  // clamp before ldexp so that no shift is undefined.
  int e = static_cast<int>(exponent) - 16383 - 63;
  if (e > 2000) return false;
  if (e < -2200) e = -2200;
  Value = std::ldexp(static_cast<double>(mantissa), e);
  // The sign bit is applied last, after the magnitude, so -0 comes back as -0.0.
  if (In[9] & 0x80) Value = -Value;
  return std::isfinite(Value);
}
