// The two forms of a form file, checked against bytes written by hand from
// the format, and the format's read errors.
#include <gtest/gtest.h>

#include "support/DesignerForm.h"
#include "vcl/streaming/FormConvert.h"

namespace {

// Each int is cast to char, so tests can spell bytes such as 0, which would end a string literal,
// and values above 127.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// object A: TB / P = <value> / end, in both forms.
std::string TextWith(const std::string& value) {
  // Text form: CRLF line ends and two spaces of indent per level.
  return "object A: TB\r\n  P = " + value + "\r\nend\r\n";
}
std::string BinaryWith(const std::string& value) {
  // Binary form: the TPF0 signature, then the length-prefixed class name TB, component name A and
  // property name P, then the value, then two zero bytes ending the properties and the children.
  // The value therefore starts at byte 11.
  return "TPF0" + Bytes({2, 'T', 'B', 1, 'A', 1, 'P'}) + value + Bytes({0, 0});
}

}  // namespace

TEST(FormFormat, EachValueInTextAndInBinary) {
  struct Case {
    const char* text;
    std::string binary;
  };
  // Integers take the smallest type that holds them. 127 fits vaInt8 and 128 needs vaInt16
  // (little-endian 0x80, 0); -32769 is below the 16-bit range, and 2147483648 is above the 32-bit
  // range. A trailing s, f or c picks single, double or currency, and no suffix picks extended. A
  // character above 255, such as #1055, makes the string wide, and a quote inside a string is
  // written as #39.
  const Case cases[] = {
      {"0", Bytes({vaInt8, 0})},
      {"-1", Bytes({vaInt8, 0xFF})},
      {"127", Bytes({vaInt8, 0x7F})},
      {"128", Bytes({vaInt16, 0x80, 0})},
      {"-32769", Bytes({vaInt32, 0xFF, 0x7F, 0xFF, 0xFF})},
      {"2147483648", Bytes({vaInt64, 0, 0, 0, 0x80, 0, 0, 0, 0})},
      {"1.000000000000000000", Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
      {"-2.500000000000000000", Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0})},
      {"1.500000000000000000s", Bytes({vaSingle, 0, 0, 0xC0, 0x3F})},
      // 16 digits put the largest single a little above it; it reads back as itself.
      {"3.402823466385289E38s", Bytes({vaSingle, 0xFF, 0xFF, 0x7F, 0x7F})},
      {"2.000000000000000000f", Bytes({vaDouble, 0, 0, 0, 0, 0, 0, 0, 0x40})},
      {"15000c", Bytes({vaCurrency, 0x98, 0x3A, 0, 0, 0, 0, 0, 0})},
      {"'abc'", Bytes({vaString, 3, 'a', 'b', 'c'})},
      {"''", Bytes({vaString, 0})},
      {"'It'#39's'", Bytes({vaString, 4, 'I', 't', '\'', 's'})},
      {"#8'A'#233", Bytes({vaString, 3, 8, 'A', 233})},
      {"#1055'x'", Bytes({vaWString, 2, 0, 0, 0, 0x1F, 0x04, 'x', 0})},
      {"clBtnFace", Bytes({vaIdent, 9, 'c', 'l', 'B', 't', 'n', 'F', 'a', 'c', 'e'})},
      {"True", Bytes({vaTrue})},
      {"False", Bytes({vaFalse})},
      {"nil", Bytes({vaNil})},
      {"Null", Bytes({vaNull})},
      {"[fsBold, fsItalic]",
       Bytes({vaSet, 6, 'f', 's', 'B', 'o', 'l', 'd', 8, 'f', 's', 'I', 't', 'a', 'l', 'i', 'c', 0})},
      {"[]", Bytes({vaSet, 0})},
      {"{\r\n    0A0BFF}", Bytes({vaBinary, 3, 0, 0, 0, 0x0A, 0x0B, 0xFF})},
      {"{}", Bytes({vaBinary, 0, 0, 0, 0})},
      {"(\r\n    1\r\n    'a')", Bytes({vaList, vaInt8, 1, vaString, 1, 'a', vaNull})},
      {"()", Bytes({vaList, vaNull})},
      {"<\r\n    item\r\n      A = 1\r\n    end\r\n    item [2]\r\n    end>",
       Bytes({vaCollection, vaList, 1, 'A', vaInt8, 1, 0, vaInt8, 2, vaList, 0, vaNull})},
      {"<>", Bytes({vaCollection, vaNull})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case is checked in both directions, so the text here is also exactly what the writer
    // produces.
    EXPECT_EQ(ObjectTextToBinary(TextWith(c.text)), BinaryWith(c.binary));
    EXPECT_EQ(ObjectBinaryToText(BinaryWith(c.binary)), TextWith(c.text));
  }
}

TEST(FormFormat, ReaderAcceptsOtherSpellingsOfTheSameValue) {
  struct Case {
    const char* text;
    std::string binary;
  };
  // These spellings read to the same bytes but are not what the writer emits, so only text to
  // binary is checked; for example, 'It''s' writes back as 'It'#39's'. $FF is 255, above 127,
  // hence vaInt16.
  const Case cases[] = {
      {"'It''s'", Bytes({vaString, 4, 'I', 't', '\'', 's'})},
      {"#$41", Bytes({vaString, 1, 'A'})},
      {"$FF", Bytes({vaInt16, 0xFF, 0})},
      {"1.5E1", Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x02, 0x40})},
      {"'a' +\r\n    'b'", Bytes({vaString, 2, 'a', 'b'})},
      {"true", Bytes({vaTrue})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ObjectTextToBinary(TextWith(c.text)), BinaryWith(c.binary));
  }
}

TEST(FormFormat, FloatsAreFixedWithEighteenDecimalsFromSixteenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Values are rounded to 16 significant digits and padded to 18 decimals. 0.1f holds
  // 0.10000000149011611..., whose 16 digits are 0.1000000014901161, followed by two zeros, and 1/3
  // gives sixteen 3s followed by 00. 1.5E-7 would need digits past the 18th decimal, so it is
  // written in exponent form.
  const Case cases[] = {
      {1.0, "1.000000000000000000"},
      {0.1f, "0.100000001490116100"},
      {0.1, "0.100000000000000000"},
      {0.0, "0.000000000000000000"},
      {-2.5, "-2.500000000000000000"},
      {123456.789, "123456.789000000000000000"},
      {0.001, "0.001000000000000000"},
      {1.0 / 3, "0.333333333333333300"},
      // Beyond what fixed notation holds without loss: exponent form.
      {1.5e-7, "1.5E-7"},
      {1e20, "1E20"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormFloatText(c.value), c.text);
}

TEST(FormFormat, LongStringsGoOnTheNextLineInChunksOf64) {
  // 100 characters exceed 64, so the value starts on the next line with deeper indent, as a
  // 64-character piece and a 36-character piece joined by +. The binary form holds both pieces as
  // one vaString of length 100.
  std::string value(100, 'x');
  std::string text = "object A: TB\r\n  P = \r\n    '" + std::string(64, 'x') + "' +\r\n    '" +
                     std::string(36, 'x') + "'\r\nend\r\n";
  std::string binary = ObjectTextToBinary(text);
  EXPECT_EQ(binary, BinaryWith(Bytes({vaString, 100}) + value));
  EXPECT_EQ(ObjectBinaryToText(binary), text);
  // Longer than 255 bytes: a long string.
  std::string longText = ObjectBinaryToText(BinaryWith(Bytes({vaLString, 0x2C, 1, 0, 0}) + std::string(300, 'y')));
  EXPECT_EQ(ObjectTextToBinary(longText), BinaryWith(Bytes({vaLString, 0x2C, 1, 0, 0}) + std::string(300, 'y')));
}

TEST(FormFormat, ComponentHeaderFlagsAndChildren) {
  // inherited with an index and inline each put a header byte before the class name, and object TG
  // has no name, written as a single 0. Each child ends with two zeros, one for its properties and
  // one for its children. A has no properties, so one zero follows its name, and the last zero
  // ends A's children.
  const std::string text =
      "inherited A: TB [3]\r\n"
      "  object C: TD\r\n"
      "    X = 1\r\n"
      "  end\r\n"
      "  inline E: TF\r\n"
      "  end\r\n"
      "  object TG\r\n"
      "  end\r\n"
      "end\r\n";
  const std::string binary =
      "TPF0" + Bytes({0xF3, vaInt8, 3, 2, 'T', 'B', 1, 'A', 0}) +
      Bytes({2, 'T', 'D', 1, 'C', 1, 'X', vaInt8, 1, 0, 0}) +
      Bytes({0xF4, 2, 'T', 'F', 1, 'E', 0, 0}) + Bytes({2, 'T', 'G', 0, 0, 0}) + Bytes({0});
  EXPECT_EQ(ObjectTextToBinary(text), binary);
  EXPECT_EQ(ObjectBinaryToText(binary), text);
}

TEST(FormFormat, BinaryFileMayStartWithAResourceHeader) {
  std::string form = BinaryWith(Bytes({vaInt8, 5}));
  std::string size = Bytes({static_cast<int>(form.size()), 0, 0, 0});
  // A resource header precedes the form, and its four-byte size field holds form.size(), 15 here.
  // IsBinaryForm still recognises the file, and the converter reads the form that follows the
  // header.
  std::string file = Bytes({0xFF, 0x0A, 0x00, 'T', 'B', 0, 0x30, 0x10}) + size + form;
  EXPECT_TRUE(IsBinaryForm(file));
  EXPECT_EQ(ObjectBinaryToText(file), TextWith("5"));
}

TEST(FormFormat, TextToBinaryToTextReproducesAFormFile) {
  // A full designer form must come back from text to binary to text unchanged, byte for byte.
  const std::string text = DesignerFormText;
  std::string binary = ObjectTextToBinary(text);
  EXPECT_EQ(binary.substr(0, 4), "TPF0");
  EXPECT_EQ(ObjectBinaryToText(binary), text);
}

TEST(FormFormat, MalformedInputGivesReadErrorSayingWhereAndWhat) {
  struct Case {
    std::string input;
    const char* message;
  };
  const std::string head = "TPF0" + Bytes({2, 'T', 'B', 1, 'A', 1, 'P'});  // value at byte 11
  // Text errors give a 1-based line and binary errors a 0-based byte offset. A truncated value is
  // reported where its missing bytes would start: vaInt32 at byte 11 has its data at 12, and
  // vaLString's length bytes fill 12..15, so its string would start at 16. Bad floats and UTF-8
  // are reported at the type byte, 11. After vaInt8 1 at 11..12, a list lacks its terminator at
  // 14, and properties closed at 13 lack the children's end at 14. A resource header takes 12
  // bytes, so a wrong signature or an oversized size is reported at 12.
  const Case cases[] = {
      {"", "'object' expected on line 1"},
      {"objekt A: TB\r\nend\r\n", "'object' expected on line 1"},
      {"object A: TB\r\n  X 1\r\nend\r\n", "'=' expected on line 2"},
      {"object A: TB\r\n  X = 'abc\r\nend\r\n", "Unterminated string on line 2"},
      {"object A: TB\r\n  X = 'a' +\r\n  end\r\n", "String expected on line 3"},
      {"object A: TB\r\n  X = {0G}\r\nend\r\n", "Invalid binary value on line 2"},
      {"object A: TB\r\n  X = {0A0}\r\nend\r\n", "Invalid binary value on line 2"},
      {"object A: TB\r\n  X = #70000\r\nend\r\n", "Invalid string constant on line 2"},
      {"object A: TB\r\n  X = 99999999999999999999\r\nend\r\n", "Integer out of range on line 2"},
      {"object A: TB\r\n  X = 1e999\r\nend\r\n", "Invalid floating point value on line 2"},
      {"object A: TB\r\n  X = [a b]\r\nend\r\n", "']' expected on line 2"},
      {"object A: TB\r\n  X = (1\r\n", "')' expected on line 3"},
      {"object A: TB\r\n  X = <\r\n    foo\r\n  >\r\nend\r\n", "'item' expected on line 3"},
      {"object A: TB\r\n  X = =\r\nend\r\n", "Value expected on line 2"},
      {"object A: TB\r\n  X = 1\r\n", "'end' expected on line 3"},
      {"object A: TB\r\nend\r\nend\r\n", "End of file expected on line 3"},
      {"object A: TB\r\n  X = " + std::string(300, '(') + "\r\nend\r\n", "Nesting too deep on line 2"},
      {Bytes({0xFF, 0x0A, 0, 'T', 'B', 0, 0x30, 0x10, 4, 0, 0, 0}) + "TPF1",
       "Invalid stream format at byte 12"},
      {"TPF0", "Stream read error at byte 4"},
      {"TPF0" + Bytes({2, 'T'}), "Stream read error at byte 5"},
      {"TPF0" + Bytes({2, '1', 'B', 0, 0, 0}), "Invalid identifier at byte 4"},
      {"TPF0" + Bytes({0xF8, 2, 'T', 'B', 0, 0, 0}), "Invalid stream format at byte 4"},
      {"TPF0" + Bytes({0xF5, 2, 'T', 'B', 0, 0, 0}), "Invalid stream format at byte 4"},
      {head + Bytes({0x30}), "Invalid stream format at byte 11"},
      {head + Bytes({vaInt32, 1, 2}), "Stream read error at byte 12"},
      {head + Bytes({vaLString, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}), "Stream read error at byte 16"},
      {head + Bytes({vaWString, 0xFF, 0xFF, 0xFF, 0x7F}), "Stream read error at byte 16"},
      {head + Bytes({vaBinary, 0, 0, 0, 0x80}), "Stream read error at byte 16"},
      {head + Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F, 0, 0}),
       "Invalid floating point value at byte 11"},
      {head + Bytes({vaUTF8String, 1, 0, 0, 0, 0xC3, 0, 0}), "Invalid UTF-8 string at byte 11"},
      {head + Bytes({vaList, vaInt8, 1}), "Stream read error at byte 14"},
      {head + Bytes({vaInt8, 1, 0}), "Stream read error at byte 14"},
      {Bytes({0xFF, 0x0A, 0, 'T', 'B', 0, 0x30, 0x10, 0xFF, 0xFF, 0, 0}) + "TPF0",
       "Stream read error at byte 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Any other exception type, or none at all, fails the case, and the message must match
    // exactly.
    try {
      ReadForm(c.input);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Each length byte of the binary form, at every length: the written bytes
// read back as the same form, or the writer refuses them naming the
// component. Without flags, a class name of 240 or more would read as a
// header's flags byte.
TEST(FormFormat, EveryNameLengthReadsBackFromBinaryOrIsRefused) {
  // refusedFrom is the first length the binary writer rejects. Lengths are one byte, so 256 is
  // refused, and a class name without a header byte is refused from 240. Strings are never
  // refused, since long ones become long strings.
  struct Slot {
    const char* what;
    std::string (*text)(const std::string& name);
    std::size_t refusedFrom;
    const char* component;  // what an error names; null: the name itself
  };
  const Slot slots[] = {
      {"class name", [](const std::string& n) { return "object A: " + n + "\r\nend\r\n"; }, 240, "A"},
      {"class name with flags", [](const std::string& n) { return "inherited A: " + n + "\r\nend\r\n"; }, 256, "A"},
      {"child class name",
       [](const std::string& n) { return "object A: TB\r\n  object C: " + n + "\r\n  end\r\nend\r\n"; }, 240, "C"},
      {"unnamed child class name",
       [](const std::string& n) { return "object A: TB\r\n  inline " + n + " [2]\r\n  end\r\nend\r\n"; }, 256, nullptr},
      {"component name", [](const std::string& n) { return "object " + n + ": TB\r\nend\r\n"; }, 256, nullptr},
      {"property name", [](const std::string& n) { return "object A: TB\r\n  " + n + " = 1\r\nend\r\n"; }, 256, "A"},
      {"identifier", [](const std::string& n) { return TextWith(n); }, 256, "A.P"},
      {"set member", [](const std::string& n) { return TextWith("[a, " + n + "]"); }, 256, "A.P"},
      {"string", [](const std::string& n) { return TextWith("'" + n + "'"); }, SIZE_MAX, "A.P"},
  };
  for (const Slot& slot : slots) {
    for (std::size_t length = 1; length <= 300; ++length) {
      SCOPED_TRACE(std::string(slot.what) + " of " + std::to_string(length));
      std::string name(length, 'x');
      name[0] = 'T';
      // Text reading accepts every length up to 300, so any refusal comes only from the binary
      // writer.
      const TFormObject form = ReadTextForm(slot.text(name));
      if (length < slot.refusedFrom) {
        EXPECT_EQ(ReadBinaryForm(WriteBinaryForm(form)), form);
        continue;
      }
      // When the name itself is the component, the error shows its first 32 characters followed by
      // '...'.
      const std::string component = slot.component ? slot.component : name.substr(0, 32) + "...";
      // The inner catch checks that the message starts with Error writing and the component, then
      // rethrows so EXPECT_THROW still sees an EWriteError.
      EXPECT_THROW(
          try { WriteBinaryForm(form); } catch (const EWriteError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Error writing " + component + ": ", 0), 0u) << e.what();
            throw;
          },
          EWriteError);
    }
  }
}

// What text can say but the binary form has no bytes for, and what only a
// form built in code can hold: each would read back as an end marker.
TEST(FormFormat, BinaryWriterRefusesWhatReadsAsAnEndMarker) {
  // Each change turns the base form into one the binary writer must refuse. A default TFormObject
  // has an empty class name, so the added child is named C for the error to name it.
  struct Case {
    const char* message;
    void (*change)(TFormObject& form);
  };
  const Case cases[] = {
      {"Error writing A.P: Null in a list reads as the end of the list",
       [](TFormObject& f) { f = ReadTextForm(TextWith("(1 Null 2)")); }},
      {"Error writing A.P: the item order 4294967296 does not fit 32 bits",
       [](TFormObject& f) { f.Properties[0].Value.Collection[0].Order = 4294967296; }},
      {"Error writing A.P: an empty set member reads as the end of the set",
       [](TFormObject& f) { f = ReadTextForm(TextWith("[a]")); f.Properties[0].Value.Members[0].clear(); }},
      {"Error writing A: an empty property name reads as the end of the properties",
       [](TFormObject& f) { f.Properties[0].Name.clear(); }},
      {"Error writing C: an empty class name reads as the end of the children",
       [](TFormObject& f) { f.Children.push_back(TFormObject{}); f.Children[0].Name = "C"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The base form has property P holding a one-item collection with order 1, so Properties[0]
    // and Collection[0] exist for each change. 4294967296 is 2^32, one more than 32 bits hold.
    TFormObject form = ReadTextForm(TextWith("<\r\n    item [1]\r\n    end>"));
    c.change(form);
    try {
      WriteBinaryForm(form);
      ADD_FAILURE() << "written";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}
