#pragma once
// Answers to requests on the application's own URI schemes.
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace zaro {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes the request with the body (moved, not copied), the status, a Content-Type
// and the further headers.
void finishWithBody(WebKitURISchemeRequest* request, std::string body, unsigned status,
                    const std::string& contentType, const HeaderList& headers = {});

}  // namespace zaro
