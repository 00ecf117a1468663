#pragma once
// Starting the program again as an administrator, for a database in a folder
// only an administrator may write (the client software's default place under
// Program Files). Windows asks the person first; other systems have no such
// request, and the program says what to do instead.

#include <string>
#include <vector>

namespace gs::platform {

// True where StartAsAdministrator can work (Windows).
bool CanStartAsAdministrator();

// Starts `program` with `arguments` (UTF-8) as an administrator. False with a
// reason when it could not, or the person said no.
bool StartAsAdministrator(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error);

}  // namespace gs::platform
