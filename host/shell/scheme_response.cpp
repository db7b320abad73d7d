/*
 * Answers a WebKit scheme request from a string in memory, wrapping it in GLib objects that each
 * keep the one beneath alive, so local references can be dropped along the way.
 */
#include "shell/scheme_response.h"

namespace zaro {

void finishWithBody(WebKitURISchemeRequest* request, std::string body, unsigned status,
                    const std::string& contentType, const HeaderList& headers) {
  // The bytes point into this heap string, so it must outlive the call; the free function deletes
  // the whole string once the last reference to the bytes goes.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  g_bytes_unref(bytes);
  g_object_unref(stream);  // the response holds its own reference
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", contentType.c_str());
  // Appending keeps repeated names as separate headers rather than replacing the earlier value.
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace zaro
