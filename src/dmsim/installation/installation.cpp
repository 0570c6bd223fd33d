/*
 * Keeps an installation's settings in dmsim.ini under its home folder and mirrors the client's
 * version into a registry file. Load reads the text line by line into an InstallationConfig,
 * throwing with file and line on anything it does not know, and Save writes the same keys back.
 * Escape and Unescape form a pair that both directions depend on, as do the section and key names,
 * so a key added to Save must also be added to the matching setter or Load will reject the file.
 */
#include "dmsim/installation/installation.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace dmsim {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallationSection = "Installation";
constexpr const char* kLibrarySection = "Library";
// The blank at the end belongs to the prefix: "Parameter X" is the library parameter "X".
constexpr const char* kParameterPrefix = "Parameter ";

// The registry keys under which the DM client records its version.
constexpr const char* kRegistryKeys[] = {
    "HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Client",
    "HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Extensions API",
};

// Only ASCII letters change, whatever the locale; other bytes stay as they are.
std::string ToUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A carriage return is cut at the end only, so files with CR LF line ends read the same as those
// with LF.
std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && (IsBlank(text[end - 1]) || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

// Keys and values are written so that any text survives a round trip: a backslash, a line
// break and '=' are escaped, and so are blanks at either end, which the reader trims.
std::string Escape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Escaping the outermost blank on each side is enough, since the reader's trimming stops at
    // the backslash. Two blanks, "a" and one blank become "\s a\s".
    const bool edge = i == 0 || i + 1 == text.size();
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '=':
        out += "\\e";
        break;
      case ' ':
        out += edge ? "\\s" : " ";
        break;
      case '\t':
        out += edge ? "\\t" : "\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Goes from left to right in one pass, so an escaped backslash followed by "n" gives a backslash
// and an "n", not a line break. A single backslash at the end of the text is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'e':
        out += '=';
        break;
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += text[i];  // "\\" and any unknown escape keep the character
    }
  }
  return out;
}

// Position of the first '=' that is not escaped, or npos.
std::size_t FindSeparator(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      // The character after a backslash is skipped whatever it is. In a\\=v the second backslash
      // is skipped, and the '=' after it is the separator, giving a key that ends in a backslash.
      ++i;
    } else if (line[i] == '=') {
      return i;
    }
  }
  return std::string::npos;
}

[[noreturn]] void Malformed(const fs::path& file, int line_number, const std::string& what) {
  throw std::runtime_error(file.string() + ":" + std::to_string(line_number) + ": " + what);
}

std::int32_t ParseInt(const std::string& value, const fs::path& file, int line_number) {
  try {
    std::size_t used = 0;
    const long parsed = std::stol(value, &used);
    // stol stops at the first character that is no digit, so "12x" gives 12 with only two of three
    // characters used and is refused. The range test matters where long is wider than 32 bits.
    if (used == value.size() && parsed >= INT32_MIN && parsed <= INT32_MAX) {
      return static_cast<std::int32_t>(parsed);
    }
  } catch (const std::exception&) {
  }
  Malformed(file, line_number, "not a number: " + value);
}

// The name in a section header line "[name]".
std::string SectionName(const std::string& line, const fs::path& file, int line_number) {
  // Load passes only lines that start with '['. A lone "[" fails this test, so the length taken
  // below cannot go under zero.
  if (line.back() != ']') Malformed(file, line_number, "unclosed section header");
  return Trim(line.substr(1, line.size() - 2));
}

std::pair<std::string, std::string> SplitKeyValue(const std::string& line, const fs::path& file,
                                                  int line_number) {
  const std::size_t separator = FindSeparator(line);
  if (separator == std::string::npos) Malformed(file, line_number, "expected key=value");
  // Trimming comes before unescaping; the other way round, the blanks that Escape protected would
  // be cut off.
  return {Unescape(Trim(line.substr(0, separator))), Unescape(Trim(line.substr(separator + 1)))};
}

// Sets a key of the [Installation] section; false when there is no such key.
bool SetInstallationKey(InstallationConfig& config, const std::string& key,
                        const std::string& value) {
  if (key == "UserId") {
    config.UserId = value;
  } else if (key == "PrimaryLibrary") {
    config.PrimaryLibrary = value;
  } else if (key == "CurrentLibrary") {
    config.CurrentLibrary = value;
  } else if (key == "ClientVersion") {
    config.ClientVersion = value;
  } else if (key == "PatchLevel") {
    config.PatchLevel = value;
  } else {
    return false;
  }
  return true;
}

// The file and line a key was read from, for the message of a malformed value.
struct KeyPlace {
  fs::path File;
  int Line;
};

// Sets a key of a [Library] section; false when there is no such key.
bool SetLibraryKey(LibraryConfig& library, const std::string& key, const std::string& value,
                   const fs::path& home, KeyPlace place) {
  if (key == "Name") {
    library.Name = value;
  } else if (key == "EngineCode") {
    library.EngineCode = ParseInt(value, place.File, place.Line);
  } else if (key == "Owner") {
    library.Owner = value;
  } else if (key == "DatabaseName") {
    library.DatabaseName = value;
  } else if (key == "Login") {
    library.Login = value;
  } else if (key == "DefaultSchema") {
    library.DefaultSchema = value;
  } else if (key == "DateFormat") {
    library.DateFormat = value;
  } else if (key == "ProductVersion") {
    library.ProductVersion = value;
  } else if (key == "CompatibilityLevel") {
    library.CompatibilityLevel = ParseInt(value, place.File, place.Line);
  } else if (key == "File") {
    // Stored relative to the installation, so the folder can be moved as a whole.
    const fs::path path(value);
    // A relative File value is joined to the home being loaded, and an absolute one is kept.
    library.FilePath = (path.is_absolute() ? path : home / path).string();
  } else if (key.rfind(kParameterPrefix, 0) == 0) {
    // Parameters are appended as they come, so their order is kept and a repeated name gives a
    // second entry.
    library.Parameters.emplace_back(key.substr(std::string(kParameterPrefix).size()), value);
  } else {
    return false;
  }
  return true;
}

// The new text goes to a neighbouring ".new" file that is then renamed over the old one, so a
// failed write leaves the previous file whole. The inner block closes the stream before the
// rename.
void WriteFileAtomically(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered output may fail only when it is flushed, so the flush has to come before the state
    // is tested.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

void WriteKey(std::ostringstream& out, const std::string& key, const std::string& value) {
  out << Escape(key) << '=' << Escape(value) << '\n';
}

}  // namespace

// DMSIM_HOME is used as it stands, while the folder under XDG_DATA_HOME gets "dmsim" appended. For
// these two, an empty variable counts as unset.
fs::path Installation::DefaultHome() {
  if (const char* home = std::getenv("DMSIM_HOME"); home != nullptr && *home != '\0') {
    return fs::path(home);
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
    return fs::path(data) / "dmsim";
  }
  const char* user_home = std::getenv("HOME");
  return fs::path(user_home != nullptr ? user_home : ".") / ".local" / "share" / "dmsim";
}

Installation::Installation(fs::path home, InstallationConfig config)
    : m_home(std::move(home)), m_config(std::move(config)) {}

// Gives nothing when the file cannot be opened, which callers can take as no installation; a file
// that opens but is malformed throws std::runtime_error.
std::optional<Installation> Installation::Load(const fs::path& home) {
  const fs::path path = home / "dmsim.ini";
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;

  InstallationConfig config;
  LibraryConfig* library = nullptr;
  bool in_installation = false;
  std::string raw;
  int line_number = 0;
  while (std::getline(in, raw)) {
    ++line_number;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      const std::string section = SectionName(line, path, line_number);
      in_installation = section == kInstallationSection;
      library = nullptr;
      if (section == kLibrarySection) {
        // Growing the vector may move its elements, so this pointer is good only until the next
        // section header, where it is set anew.
        library = &config.Libraries.emplace_back();
      } else if (!in_installation) {
        Malformed(path, line_number, "unknown section [" + section + "]");
      }
      continue;
    }
    const auto [key, value] = SplitKeyValue(line, path, line_number);
    bool known = false;
    if (in_installation) {
      known = SetInstallationKey(config, key, value);
    } else if (library != nullptr) {
      known = SetLibraryKey(*library, key, value, home, {path, line_number});
    } else {
      Malformed(path, line_number, "key outside a section");
    }
    if (!known) Malformed(path, line_number, "unknown key " + key);
  }
  for (const LibraryConfig& lib : config.Libraries) {
    // A name may stand anywhere in its section, so this waits for the end of the file; the line
    // reported is therefore the last one read.
    if (lib.Name.empty()) Malformed(path, line_number, "a library without a name");
  }
  return Installation(home, std::move(config));
}

void Installation::Save() const {
  // The folder must exist before the temporary files can be created in it.
  fs::create_directories(m_home);

  std::ostringstream ini;
  ini << "; Simulated DM installation\n[" << kInstallationSection << "]\n";
  WriteKey(ini, "UserId", m_config.UserId);
  WriteKey(ini, "PrimaryLibrary", m_config.PrimaryLibrary);
  WriteKey(ini, "CurrentLibrary", m_config.CurrentLibrary);
  WriteKey(ini, "ClientVersion", m_config.ClientVersion);
  WriteKey(ini, "PatchLevel", m_config.PatchLevel);
  for (const LibraryConfig& lib : m_config.Libraries) {
    ini << "\n[" << kLibrarySection << "]\n";
    WriteKey(ini, "Name", lib.Name);
    WriteKey(ini, "EngineCode", std::to_string(lib.EngineCode));
    WriteKey(ini, "Owner", lib.Owner);
    WriteKey(ini, "DatabaseName", lib.DatabaseName);
    WriteKey(ini, "Login", lib.Login);
    // These two keys are left out when empty, and Load then leaves the field at its initial value.
    if (!lib.DefaultSchema.empty()) WriteKey(ini, "DefaultSchema", lib.DefaultSchema);
    if (!lib.DateFormat.empty()) WriteKey(ini, "DateFormat", lib.DateFormat);
    WriteKey(ini, "ProductVersion", lib.ProductVersion);
    WriteKey(ini, "CompatibilityLevel", std::to_string(lib.CompatibilityLevel));
    fs::path file(lib.FilePath);
    if (file.is_absolute()) {
      const fs::path relative = file.lexically_relative(m_home);
      // A file below the home is stored relative to it: with home /data/dm, /data/dm/lib.db
      // becomes "lib.db". For /data/other.db the relative path starts with "..", so the absolute
      // path is stored.
      if (!relative.empty() && *relative.begin() != "..") file = relative;
    }
    WriteKey(ini, "File", file.string());
    for (const auto& [name, value] : lib.Parameters) {
      WriteKey(ini, kParameterPrefix + name, value);
    }
  }
  WriteFileAtomically(ConfigPath(), ini.str());

  // Read by the host's registry reader: one section per full key path.
  std::ostringstream registry;
  for (const char* key : kRegistryKeys) {
    registry << '[' << key << "]\n";
    registry << "CurrentVersion=" << m_config.ClientVersion << '\n';
    registry << "PatchLevel=" << m_config.PatchLevel << '\n';
    registry << '\n';
  }
  WriteFileAtomically(RegistryPath(), registry.str());
}

// Removes as much as it can: errors are ignored, so a missing or locked file does not stop the
// rest. The home folder itself stays.
void Installation::RemoveFiles() const {
  std::error_code ignored;
  for (const LibraryConfig& lib : m_config.Libraries) {
    // With an empty path, the suffixes alone would name files such as "-wal" in the current
    // directory.
    if (lib.FilePath.empty()) continue;
    // The database itself and the side files SQLite may leave beside it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      fs::remove(lib.FilePath + suffix, ignored);
    }
  }
  fs::remove(ConfigPath(), ignored);
  fs::remove(RegistryPath(), ignored);
}

// Case is ignored for ASCII letters, and the first match wins. The pointer leads into this
// installation's own list, so it must not outlive the installation.
const LibraryConfig* Installation::FindLibrary(const std::string& name) const {
  const std::string wanted = ToUpper(name);
  for (const LibraryConfig& lib : m_config.Libraries) {
    if (ToUpper(lib.Name) == wanted) return &lib;
  }
  return nullptr;
}

}  // namespace dmsim
