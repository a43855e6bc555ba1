/*
 * Counts the attributes that are on by testing each kAttributes entry.
 */
#include "host/convert/model.h"

namespace ewphost {

int AttributeSet::Count() const {
  int count = 0;
  for (const AttributeInfo &info : kAttributes)
    count += Has(info.attribute) ? 1 : 0;
  return count;
}

} // namespace ewphost
