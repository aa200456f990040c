// Files compiled into the setup program: the window's page, its fonts and
// the program's icon. The table ends with a null name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova::setup {

struct EmbeddedFile {
  const char* name;
  const unsigned char* data;
  size_t size;
};
extern const EmbeddedFile kEmbeddedFiles[];

inline const EmbeddedFile* FindEmbedded(std::string_view name) {
  for (const EmbeddedFile* f = kEmbeddedFiles; f->name; ++f) {
    if (name == f->name) return f;
  }
  return nullptr;
}
inline std::string EmbeddedText(std::string_view name) {
  const EmbeddedFile* f = FindEmbedded(name);
  return f ? std::string(reinterpret_cast<const char*>(f->data), f->size) : std::string();
}

}  // namespace kestrova::setup
