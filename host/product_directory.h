#ifndef TABVET_HOST_PRODUCT_DIRECTORY_H_
#define TABVET_HOST_PRODUCT_DIRECTORY_H_

// The product's installation directory, as the installer records it in the
// machine-wide registry: the value "PathName" under
// Software\<company>\<product key>\<version>.

constexpr int kProductDirectorySize = 260;  // bytes of the out directory, NUL included

/// Finds the installation directory of product_key under the company
/// "Corvane", choosing the version key. Writes it into directory (at least
/// kProductDirectorySize bytes). Returns 0 on success, 1 on failure.
int find_product_directory(const char* product_key, char* directory);

/// Finds the "PathName" value under Software\company\product_key\version.
/// Null company means "Harwick". Null version chooses one: "CurrentVersion"
/// when such a subkey exists (in any case), else the greatest subkey starting
/// with a digit by byte comparison ("00.00.00.00" when there is none); an
/// empty version reads the product key itself. Writes the value into directory
/// (at least kProductDirectorySize bytes), leaving it untouched on failure.
/// Returns 0 on success, 1 when a key or the value is missing, the value does
/// not fit, or the key path does not fit its 256 characters.
int find_registered_path(const char* company, const char* product_key, const char* version,
                         char* directory);

#endif  // TABVET_HOST_PRODUCT_DIRECTORY_H_
