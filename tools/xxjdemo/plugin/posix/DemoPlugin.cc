// The demo's price-editor plug-in: it takes each package it is handed and
// writes what it received into "ImportXXJ.log" beside itself, so the demo can
// show that the 2013 installation was served through its plug-in.

#include <dlfcn.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Utf8FromGbk(const char* gbk) {
  std::string in(gbk);
  std::string out(in.size() * 2 + 4, '\0');
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
    return ".";
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

extern "C" uint8_t ImportXXJ(void* application, const char* packagePath,
                             const char* libraryFolder) {
  (void)application;
  const std::string log = OwnFolder() + "/ImportXXJ.log";
  FILE* file = std::fopen(log.c_str(), "a");
  if (file == nullptr) return 0;
  std::fprintf(file, "ImportXXJ package=%s library=%s\n", Utf8FromGbk(packagePath).c_str(),
               Utf8FromGbk(libraryFolder).c_str());
  const bool written = std::fclose(file) == 0;
  return written ? 1 : 0;
}
