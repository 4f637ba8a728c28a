#include "app/udmDek.h"

namespace xxj {

namespace {
TdmDek* gDataModule = nullptr;
}  // namespace

TdmDek* DataModule() { return gDataModule; }

ScopedDataModule::ScopedDataModule(TdmDek& module) : previous_(gDataModule) {
  gDataModule = &module;
}

ScopedDataModule::~ScopedDataModule() { gDataModule = previous_; }

}  // namespace xxj
