#include "platform/SqlDatabase.h"

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {

void ThrowDatabaseError(std::string_view dataSource, std::string_view doing,
                        std::string_view reason) {
  throw Exception(Gbk("数据库“") + std::string(dataSource) + Gbk("”") + std::string(doing) +
                  Gbk(" 失败：") + std::string(reason));
}

}  // namespace xxj
