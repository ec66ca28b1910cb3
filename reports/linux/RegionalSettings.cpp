#include "reports/RegionalSettings.h"

#include <langinfo.h>
#include <locale.h>

namespace corvane {

char RegionalListSeparator()
{
    // The user's numeric conventions from the environment (LC_ALL, LC_NUMERIC,
    // LANG), read without touching the process locale.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return ',';
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    const char separator = (radix != nullptr && radix[0] == ',' && radix[1] == '\0') ? ';' : ',';
    freelocale(locale);
    return separator;
}

}
