// Whatever reads (text or binary) converts both ways without loss: binary
// gives back the very same form, and text the same form with floats as
// close as 16 significant digits allow.
//
// A length byte that collides with a marker of the binary form shows only
// at a few lengths (a class name of 240 to 255 characters), and no branch
// of the writer tells lengths apart, so coverage never leads there and
// libFuzzer's own mutations rarely grow a name that far. One mutation in
// four therefore sets a name of a text input to a length at an edge of the
// format.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "vcl/streaming/FormConvert.h"

namespace {

bool Near(const TFormValue& a, const TFormValue& b);

bool Near(const std::vector<TFormProperty>& a, const std::vector<TFormProperty>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Name != b[i].Name || !Near(a[i].Value, b[i].Value)) return false;
  return true;
}

bool Near(const TFormValue& a, const TFormValue& b) {
  if (a.Type != b.Type || a.Int != b.Int || a.Str != b.Str || a.Ident != b.Ident ||
      a.Members != b.Members || a.Bytes != b.Bytes || a.Items.size() != b.Items.size() ||
      a.Collection.size() != b.Collection.size())
    return false;
  if (std::fabs(a.Float - b.Float) > 1e-15 * std::fabs(a.Float) + 1e-300) return false;
  for (std::size_t i = 0; i < a.Items.size(); ++i)
    if (!Near(a.Items[i], b.Items[i])) return false;
  for (std::size_t i = 0; i < a.Collection.size(); ++i)
    if (a.Collection[i].HasOrder != b.Collection[i].HasOrder ||
        a.Collection[i].Order != b.Collection[i].Order ||
        !Near(a.Collection[i].Properties, b.Collection[i].Properties))
      return false;
  return true;
}

bool Near(const TFormObject& a, const TFormObject& b) {
  if (a.Flags != b.Flags || a.ChildPos != b.ChildPos || a.ClassName != b.ClassName ||
      a.Name != b.Name || !Near(a.Properties, b.Properties) || a.Children.size() != b.Children.size())
    return false;
  for (std::size_t i = 0; i < a.Children.size(); ++i)
    if (!Near(a.Children[i], b.Children[i])) return false;
  return true;
}

bool IdentChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Gives one identifier of Data (a run that starts with a letter or '_') the
// length Want, padding with 'x' or cutting its end; 0 when there is none or
// the result would not fit.
std::size_t SetNameLength(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::minstd_rand& rand,
                          std::size_t want) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < size; ++i)
    if ((std::isalpha(data[i]) || data[i] == '_') && (i == 0 || !IdentChar(data[i - 1]))) starts.push_back(i);
  if (starts.empty()) return 0;
  std::size_t start = starts[rand() % starts.size()], end = start;
  while (end < size && IdentChar(data[end])) ++end;
  std::string name(reinterpret_cast<char*>(data) + start, end - start);
  name.resize(want, 'x');
  std::string out = std::string(reinterpret_cast<char*>(data), start) + name +
                    std::string(reinterpret_cast<char*>(data) + end, size - end);
  if (out.size() > maxSize) return 0;
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  std::minstd_rand rand(seed);
  // Each side of the edges of a one-byte length: empty, the flags byte, 255.
  static const std::size_t edges[] = {1, 2, 238, 239, 240, 241, 247, 254, 255, 256, 257};
  if (rand() % 4 == 0 && !IsBinaryForm(std::string(reinterpret_cast<char*>(data), size))) {
    std::size_t want = edges[rand() % std::size(edges)];
    if (std::size_t stretched = SetNameLength(data, size, maxSize, rand, want)) return stretched;
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  TFormObject form;
  try {
    form = ReadForm(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError&) {
    return 0;
  }
  std::string binary;
  try {
    binary = WriteBinaryForm(form);
  } catch (const EWriteError&) {
    return 0;  // what the binary form cannot carry
  }
  if (!(ReadBinaryForm(binary) == form)) std::abort();
  if (!Near(ReadTextForm(WriteTextForm(form)), form)) std::abort();
  return 0;
}
