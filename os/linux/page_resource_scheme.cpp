#include "os/linux/page_resource_scheme.h"

#include <webkit2/webkit2.h>

#include <string>

#include "agent/covers/page_resources.h"

namespace orbitkeeper {

namespace {

struct SchemeSource {
  std::filesystem::path fonts_dir;
  LogFn log;
};

void refuse(WebKitURISchemeRequest* request, const SchemeSource& source, const std::string& why) {
  if (source.log) source.log(std::string("cover: page resource refused: ") + why);
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page resource");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Runs on the GTK thread. A font file is a few hundred kilobytes at most, read
// whole from the local disk.
void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<SchemeSource*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::optional<PageResource> resource = resolve_page_resource(uri, source.fonts_dir);
  if (!resource) return refuse(request, source, uri);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(resource->file.c_str(), &contents, &length, &error)) {
    const std::string why = uri + " (" + error->message + ")";
    g_error_free(error);
    return refuse(request, source, why);
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), resource->mime_type.c_str());
  g_object_unref(stream);
}

}  // namespace

void register_page_resource_scheme(WebKitWebContext* context, const std::filesystem::path& fonts_dir,
                                   const LogFn& log) {
  webkit_web_context_register_uri_scheme(
      context, PAGE_RESOURCE_SCHEME, answer, new SchemeSource{fonts_dir, log},
      [](gpointer data) { delete static_cast<SchemeSource*>(data); });
}

}  // namespace orbitkeeper
