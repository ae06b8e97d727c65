// Compile-time check: every enumeration that crosses the host boundary holds any 32-bit pattern.
// List-initialising an enumeration from an integer compiles only when its underlying type is
// fixed; an enumeration without one holds only the values its enumerators span, so a host's
// filter flags 13 in a SCENEFILTER of 0 and 1 would be undefined behaviour.
#include <type_traits>

#include "c4d_basedocument.h"
#include "c4d_file.h"
#include "c4d_filterplugin.h"
#include "c4d_general.h"
#include "c4d_nodeplugin.h"
#include "c4d_string.h"

namespace {

template <class E, class = void>
struct HoldsAny32 : std::false_type {};
template <class E>
struct HoldsAny32<E, std::void_t<decltype(E{Int32()})>> : std::bool_constant<sizeof(E) == 4> {};

template <class... E>
constexpr bool kAllHoldAny32 = (HoldsAny32<E>::value && ...);

static_assert(kAllHoldAny32<SCENEFILTER, FILEERROR, FILEOPEN, FILEDIALOG, BYTEORDER, COPYFLAGS,
                            DESCFLAGS_DESC, DESCFLAGS_GET, DESCFLAGS_SET, DESCFLAGS_ENABLE,
                            GETBRANCHINFO, ANIMATEFLAGS, PLUGINTYPE, REGISTRYTYPE, STRINGENCODING>,
              "an enumeration crossing the host boundary lacks a fixed 32-bit underlying type");
#if QUOR_GEN12
static_assert(HoldsAny32<BUILDFLAGS>::value, "BUILDFLAGS lacks a fixed 32-bit underlying type");
#endif

}  // namespace
