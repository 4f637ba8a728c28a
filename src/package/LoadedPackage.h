#pragma once
// One information-price package as a run imports it: opened and checked
// once, its price entry decoded once, on first use, and shared by every
// route and every library of every installation.
//
// Memory: the 512-byte header and an open file handle from construction;
// once Prices() is called, the price entry "txxj" as a Dataset (typed
// columns, about the entry's uncompressed size). Of the material entry only
// its row count is kept; the type and composition entries are never decoded,
// since a batch import applies prices only. Everything is freed with the
// object, which the run keeps for one package's turn: the next package is
// loaded only after it is gone. DecodeAhead decodes both entries on a thread
// of its own, through a second handle on the file, while the run does
// something else; the object waits for that thread before it goes.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "package/Dataset.h"
#include "package/uVelFile.h"

namespace xxj {

class Machine;

class TLoadedPackage {
 public:
  // The price layouts of a package's "txxj" entry.
  static constexpr int kMonthlyLayout = 100;
  static constexpr int kSinglePriceLayout = 600;

  // Opens the package at path on the machine. An ".xxj" file opens as TXxjFile does and
  // raises its errors; the file-database forms ".nxxj" and ".exxj" raise when
  // their ident is not a quota-library id. Anything else is taken as ".xxj".
  TLoadedPackage(Machine& machine, const std::string& path);
  ~TLoadedPackage();
  TLoadedPackage(const TLoadedPackage&) = delete;
  TLoadedPackage& operator=(const TLoadedPackage&) = delete;

  const std::string& Path() const { return path_; }
  // The header of an ".xxj" package; a blank one for the file-database forms.
  const PackageHeader& Header() const { return header_; }
  // The price period, day numbers.
  double StartDate() const { return startDate_; }
  double EndDate() const { return endDate_; }
  // -1 when bit 30 of the header's LibraryId is set, otherwise LibraryId.
  int32_t QuotaLibraryId() const;

  // Why the package cannot go into a quota library (a header version other
  // than 1798, 1799 or 2304, no entry "TGLJZM", a file-database form whose
  // period does not read); empty when it can.
  const std::string& QuotaLibraryProblem() const { return quotaLibraryProblem_; }

  // Starts decoding the price and material entries on a thread of its own;
  // Prices() and MaterialCount() then wait for it and give what it decoded,
  // failures included. Nothing for the file-database forms, whose entries
  // never decode, or once the prices were asked for.
  void DecodeAhead();

  // The price entry "txxj", decoded on the first call. A missing entry reads
  // as an empty dataset; a damaged one, or a package in a file-database form,
  // raises Exception naming the package, on this and every later call,
  // without reading it again.
  const Dataset& Prices();
  // kSinglePriceLayout when the price entry has a column XXDJ, otherwise
  // kMonthlyLayout; decodes the prices.
  int Layout();
  // The number of rows of the material entry "TGLJZM", decoded once; raises
  // as Prices() does for a damaged entry.
  int MaterialCount();

 private:
  void OpenFileDatabaseForm();
  void OpenPackageFile();
  // One entry decoded, or why it was not.
  struct Decoded {
    std::string failure;    // empty when it decoded
    uint32_t milliseconds;  // how long it took
  };
  // Decodes one entry into dataset, through file or else the object's own
  // handle.
  Decoded Decode(TXxjFile* file, const char* entry, Dataset& dataset);
  // The decoding DecodeAhead started, once it is over; false without one.
  bool TakeAhead();
  // The trace line that tells how long an entry took to decode.
  void TraceDecoded(const char* entry, const Decoded& decoded) const;

  Machine& machine_;
  std::string path_;
  PackageHeader header_;
  double startDate_ = 0;
  double endDate_ = 0;
  std::string quotaLibraryProblem_;
  std::unique_ptr<TXxjFile> file_;  // null for the file-database forms
  bool pricesDecoded_ = false;
  std::string pricesFailure_;
  Dataset prices_;
  int materialCount_ = -1;  // -1 until decoded
  std::string materialsFailure_;
  // DecodeAhead's thread, writing prices_ and materialCount_ until it ends.
  struct Ahead {
    bool done = false;  // false: the file did not open a second time
    Decoded prices;
    Decoded materials;
  };
  std::future<Ahead> ahead_;
  std::optional<Decoded> materialsAhead_;  // told when MaterialCount() is first called
};

}  // namespace xxj
