#include "manage/snmp/variables.h"

#include "base/numbers.h"
#include "base/version.h"
#include "kernel/boot_environment.h"
#include "kernel/print.h"
#include "manage/snmp/faults.h"
#include "manage/snmp/status_vars.h"
#include "storage/flash/bffs.h"
#include "storage/flash/image_file.h"

namespace zmx {
namespace {

constexpr char SUPPORT_CONTACT[] = "ZMX support";
constexpr VarBounds CARD_NUMBER_BOUNDS = {1, 10000};

VarString description, contact, system_name, location;
VarString product, build_date, build_tag;
VarInt version_major, version_minor, version_spare;
VarString image_id, serial_number, board_name, board_revision;
VarInt board_build;

// In the order of MibVar.
constexpr std::array<VarProxy*, static_cast<size_t>(MibVar::fcDesc)> CARD_VARS = {
    &description, &contact,       &system_name,   &location,       &product,
    &build_date,  &version_major, &version_minor, &version_spare,  &build_tag,
    &image_id,    &serial_number, &board_name,    &board_revision, &board_build,
};

const auto varTable = [] {
  std::array<VarProxy*, CARD_VARS.size() + STATUS_VAR_COUNT> table{};
  std::ranges::transform(status_vars(), std::ranges::copy(CARD_VARS, table.begin()).out,
                         [](FcStatusVar& variable) { return &variable; });
  return table;
}();

const char* boot_variable(const char* name, const char* when_absent = "unknown") {
  const char* const value = bootenv_find(name);
  return value != nullptr ? value : when_absent;
}

// Zeros when the flash cannot be read.
std::array<u8, IMAGE_ID_SIZE> read_image_id() {
  std::array<u8, IMAGE_ID_SIZE> id{};
  bf_flash_read(id.data(), IMAGE_ID_SIZE, flash_main_area_start() + IMAGE_ID_OFFSET);
  return id;
}

}  // namespace

void snmp_card_vars_init() {
  description.Init(PRODUCT_NAME);
  contact.Init(SUPPORT_CONTACT);
  system_name.Init(PRODUCT_NAME);
  location.Init("Unknown");

  product.Init(PRODUCT_NAME);
  build_date.Init(BUILD_DATE);
  version_major.Init(VERSION_MAJOR, CARD_NUMBER_BOUNDS);
  version_minor.Init(VERSION_MINOR, CARD_NUMBER_BOUNDS);
  version_spare.Init(0, CARD_NUMBER_BOUNDS);
  build_tag.Init(BUILD_TAG);

  image_id.Init(text_of(read_image_id()));
  serial_number.Init(boot_variable("SN"));
  board_name.Init(boot_variable("BRD"));
  board_revision.Init(boot_variable("BRDREV"));
  board_build.Init(atoi(boot_variable("BRDBLD", "0")), CARD_NUMBER_BOUNDS);

  snmp_trap_enables_load();
}

VarResult hardware_func(snmp_value& value, VarAction action, MibVar variable, u32 instance) {
  const auto index = static_cast<size_t>(variable);
  if (index >= varTable.size()) {
    printf("hardware_func index err: Index in therequest %d , varTableSize %d\n", static_cast<int>(variable),
           static_cast<int>(varTable.size()));
    return VAR_REFUSED;
  }

  VarProxy& proxy = *varTable[index];
  switch (action) {
    case VAR_GET:
      return proxy.Get(value, instance);
    case VAR_SET:
      return proxy.Set(value, instance);
    case VAR_SET_TEST:
      return proxy.SetTest(value, instance);
    case VAR_SET_COMMIT:
      proxy.SetCommit();
      return VAR_OK;
    case VAR_SET_ABORT:
      proxy.SetAbort();
      return VAR_OK;
  }
  printf("error: unknown action %d\n", action);
  return VAR_REFUSED;
}

}  // namespace zmx
