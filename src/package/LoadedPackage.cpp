#include "package/LoadedPackage.h"

#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

bool IsFileDatabaseForm(const std::string& path) {
  const std::string name = LowerAscii(ExtractFileName(path));
  return name.ends_with(".nxxj") || name.ends_with(".exxj");
}

bool IsImportableVersion(uint16_t version) {
  return version == 1798 || version == 1799 || version == 2304;
}

}  // namespace

TLoadedPackage::TLoadedPackage(Machine& machine, const std::string& path)
    : machine_(machine), path_(path) {
  if (IsFileDatabaseForm(path)) {
    OpenFileDatabaseForm();
  } else {
    OpenPackageFile();
  }
}

TLoadedPackage::~TLoadedPackage() {
  // The thread writes into this object and reads the file.
  if (ahead_.valid()) ahead_.wait();
}

void TLoadedPackage::OpenPackageFile() {
  file_ = std::make_unique<TXxjFile>(machine_, path_, kOpenReadShared);
  header_ = file_->Header();
  startDate_ = file_->StartDate();
  endDate_ = file_->EndDate();
  const uint16_t version = header_.Version();
  if (!IsImportableVersion(version)) {
    quotaLibraryProblem_ = "package version " + IntToStr(version);
  } else if (file_->IndexOfEntry("TGLJZM") < 0) {
    quotaLibraryProblem_ = "no entry TGLJZM";
  }
}

// The file-database forms carry their period and library id as texts; their
// entries are no package chain, so their prices never decode.
void TLoadedPackage::OpenFileDatabaseForm() {
  std::string ident, period;
  try {
    TFileDB db(machine_, path_);
    ident = db.GetIdent();
    period = db.GetPeriodText();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(path_ + ": " + e.what());
  }
  int32_t libraryId = 0;
  if (!TryStrToInt(ident, libraryId))
    throw Exception(path_ + Gbk(": 定额库编号无效 \"") + ident + "\"");
  header_.SetLibraryId(libraryId);
  const size_t comma = period.find(',');
  int32_t start = 0, end = 0;
  if (comma == std::string::npos || !TryStrToInt(period.substr(0, comma), start) ||
      !TryStrToInt(period.substr(comma + 1, 20), end)) {
    quotaLibraryProblem_ = "period \"" + period + "\"";
  }
  startDate_ = start;
  endDate_ = end;
}

int32_t TLoadedPackage::QuotaLibraryId() const {
  const int32_t id = header_.LibraryId();
  return (id & 0x40000000) != 0 ? -1 : id;
}

void TLoadedPackage::DecodeAhead() {
  if (!file_ || pricesDecoded_ || ahead_.valid()) return;
  ahead_ = std::async(std::launch::async, [this] {
    Ahead ahead;
    try {
      // A handle of its own: the object's handle stays the caller's.
      TXxjFile file(machine_, path_, kOpenReadShared);
      // The materials first: the prices then take up the memory the
      // materials leave behind, which only this thread would reuse.
      {
        Dataset materials;
        ahead.materials = Decode(&file, "TGLJZM", materials);
        if (ahead.materials.failure.empty()) materialCount_ = materials.RecordCount();
      }
      ahead.prices = Decode(&file, "txxj", prices_);
      ahead.done = true;
    } catch (...) {
      // The caller decodes as if nothing had been started, and hears of
      // whatever goes wrong from there.
      prices_.Clear();
      materialCount_ = -1;
    }
    return ahead;
  });
}

bool TLoadedPackage::TakeAhead() {
  if (!ahead_.valid()) return false;
  const Ahead ahead = ahead_.get();
  if (!ahead.done) return false;
  pricesDecoded_ = true;
  pricesFailure_ = ahead.prices.failure;
  TraceDecoded("txxj", ahead.prices);
  materialsFailure_ = ahead.materials.failure;
  materialsAhead_ = ahead.materials;
  return true;
}

const Dataset& TLoadedPackage::Prices() {
  if (!pricesDecoded_ && !TakeAhead()) {
    pricesDecoded_ = true;
    const Decoded decoded = Decode(nullptr, "txxj", prices_);
    pricesFailure_ = decoded.failure;
    TraceDecoded("txxj", decoded);
  }
  if (!pricesFailure_.empty()) throw Exception(pricesFailure_);
  return prices_;
}

int TLoadedPackage::Layout() {
  return Prices().HasField("XXDJ") ? kSinglePriceLayout : kMonthlyLayout;
}

int TLoadedPackage::MaterialCount() {
  TakeAhead();
  if (materialsAhead_) {
    TraceDecoded("TGLJZM", *materialsAhead_);
    materialsAhead_.reset();
  }
  if (materialCount_ < 0 && materialsFailure_.empty()) {
    Dataset materials;
    const Decoded decoded = Decode(nullptr, "TGLJZM", materials);
    materialsFailure_ = decoded.failure;
    if (materialsFailure_.empty()) materialCount_ = materials.RecordCount();
    TraceDecoded("TGLJZM", decoded);
  }
  if (!materialsFailure_.empty()) throw Exception(materialsFailure_);
  return materialCount_;
}

TLoadedPackage::Decoded TLoadedPackage::Decode(TXxjFile* file, const char* entry,
                                               Dataset& dataset) {
  const uint32_t start = machine_.TickCount();
  try {
    if (file == nullptr) {
      // A file-database form fails here with the package reader's own words.
      if (!file_) file_ = std::make_unique<TXxjFile>(machine_, path_, kOpenRead);
      file = file_.get();
    }
    file->LoadEntry(entry, dataset);
    return {{}, machine_.TickCount() - start};
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    dataset.Clear();
    return {path_ + Gbk(" 的 ") + entry + Gbk(" 无法读取：") + e.what(),
            machine_.TickCount() - start};
  }
}

// How long the package took to decode, told as each table's save is.
void TLoadedPackage::TraceDecoded(const char* entry, const Decoded& decoded) const {
  if (!decoded.failure.empty()) return;
  TraceLine(machine_, "Load:" + std::string(entry) + " " + IntToStr(decoded.milliseconds));
}

}  // namespace xxj
