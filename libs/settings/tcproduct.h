// The maker's product registry: every product of the maker with its id, its display name
// and its configuration names, used to name configuration files, to find the settings of
// older products, to read the suite's version and to find installed products.
#pragma once

#include <cstdint>
#include <wx/arrstr.h>
#include <wx/string.h>

// Stands for the running product wherever a registry function takes an id.
constexpr int32_t kRunningProductId = 39;
constexpr int32_t kSuiteProductId = 38;
constexpr int32_t kProductRowCount = 36;

class tcProduct
{
public:
    explicit tcProduct(int32_t productId) : id(productId) {}
    virtual ~tcProduct() = default;
    tcProduct(const tcProduct&) = delete;
    tcProduct& operator=(const tcProduct&) = delete;

    // The product's configuration names, its registry name first.
    virtual wxArrayString GetConfigNames() const;
    int32_t GetId() const { return id; }

private:
    int32_t id;
};

// The first edition of the running product's line, with the names it kept its settings under.
class tcProductOxp1 : public tcProduct
{
public:
    tcProductOxp1() : tcProduct(17) {}
    wxArrayString GetConfigNames() const override;
};

class tcProductOxe1 : public tcProduct
{
public:
    tcProductOxe1() : tcProduct(0) {}
    wxArrayString GetConfigNames() const override;
};

class tcProductQorm : public tcProduct
{
public:
    tcProductQorm() : tcProduct(27) {}
    wxArrayString GetConfigNames() const override;
};

class tcProductZibb : public tcProduct
{
public:
    tcProductZibb() : tcProduct(37) {}
    wxArrayString GetConfigNames() const override;
};

// Builds the registry on the first call; later calls add nothing.
void BuildProductRegistry();
int32_t GetProductCount();
const tcProduct* GetProductAt(int32_t index);
// The first entry with the id (39: the running product), or null.
const tcProduct* FindProduct(int32_t id);
wxString GetConfigName(const tcProduct& product);

// The table row of an id (39 resolved first); -1 when the id has no row.
int32_t GetProductRow(int32_t id);
// Empty when the id has no row.
wxString GetProductName(int32_t id);
// The row's name with blanks replaced by "_"; "Unknown" outside the table.
wxString GetProductToken(int32_t row);
wxString GetProductBundleName(int32_t id);
// The settings store's file for products whose settings can be taken over; empty for the
// others, whose files are the toolkit's default per-user configuration files.
wxString GetProductConfigFilePath(const tcProduct& product);

// The folder holding the running code's bundle when the product's bundle lies in it too.
wxString FindInstalledProductPath(int32_t id);
wxString GetProductInstallFolder(int32_t id);
bool IsProductInstalled(int32_t id);
// 0 unknown, 1 found, 2 missing; 0 outside the table.
int32_t GetProductInstalledState(int32_t row);

// The alternate configuration name names the suite product.
bool IsSuiteEdition();
// The "Version" stored by the suite product; the fallback when there is none or it is
// implausibly long.
wxString ReadSuiteVersion(const wxString& fallback);

// A name ending in a blank and a digit loses both ("Ornaxo Vell 9" gives "Ornaxo Vell").
wxString StripVersionSuffix(const wxString& name);
