#pragma once

#include <memory>
#include <string>

namespace marlune {

class RegionalSettings {
public:
    virtual ~RegionalSettings() = default;
    // The user's decimal separator as it is now (it may change while we run).
    virtual std::string DecimalSeparator() const = 0;
};

std::unique_ptr<RegionalSettings> MakePlatformRegionalSettings();

}  // namespace marlune
