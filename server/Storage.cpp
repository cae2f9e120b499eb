#include "Storage.h"

#include "PostgresStorage.h"
#include "SqliteStorage.h"

namespace scores_server {

bool isPostgresLocation(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Storage> openStorage(const std::string& location, const int32_t connections, std::string& error) {
  if (isPostgresLocation(location)) return PostgresStorage::open(location, connections, error);
  return SqliteStorage::open(location, connections, error);
}

}  // namespace scores_server
