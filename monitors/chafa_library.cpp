#include "monitors/chafa_library.h"

#include "monitors/shared_library.h"

namespace monitors {

std::optional<ChafaLibrary> ChafaLibrary::load(const char* soname) {
  auto library = SharedLibrary::open(soname != nullptr ? soname : VERIX_CHAFA_SONAME);
  if (!library) return std::nullopt;
  ChafaLibrary chafa;
  bool found = library->resolve("chafa_term_db_get_default", chafa.term_db_get_default) &&
               library->resolve("chafa_term_db_detect", chafa.term_db_detect) &&
               library->resolve("chafa_term_info_have_seq", chafa.term_info_have_seq) &&
               library->resolve("chafa_term_info_unref", chafa.term_info_unref) &&
               library->resolve("chafa_symbol_map_new", chafa.symbol_map_new) &&
               library->resolve("chafa_symbol_map_add_by_tags", chafa.symbol_map_add_by_tags) &&
               library->resolve("chafa_symbol_map_remove_by_tags", chafa.symbol_map_remove_by_tags) &&
               library->resolve("chafa_symbol_map_unref", chafa.symbol_map_unref) &&
               library->resolve("chafa_canvas_config_new", chafa.canvas_config_new) &&
               library->resolve("chafa_canvas_config_set_geometry", chafa.canvas_config_set_geometry) &&
               library->resolve("chafa_canvas_config_set_cell_geometry", chafa.canvas_config_set_cell_geometry) &&
               library->resolve("chafa_canvas_config_set_pixel_mode", chafa.canvas_config_set_pixel_mode) &&
               library->resolve("chafa_canvas_config_set_canvas_mode", chafa.canvas_config_set_canvas_mode) &&
               library->resolve("chafa_canvas_config_set_dither_mode", chafa.canvas_config_set_dither_mode) &&
               library->resolve("chafa_canvas_config_set_symbol_map", chafa.canvas_config_set_symbol_map) &&
               library->resolve("chafa_canvas_config_unref", chafa.canvas_config_unref) &&
               library->resolve("chafa_canvas_new", chafa.canvas_new) &&
               library->resolve("chafa_canvas_draw_all_pixels", chafa.canvas_draw_all_pixels) &&
               library->resolve("chafa_canvas_print", chafa.canvas_print) &&
               library->resolve("chafa_canvas_unref", chafa.canvas_unref) &&
               library->resolve("g_string_free", chafa.string_free);
  if (!found) return std::nullopt;
  return chafa;
}

}  // namespace monitors
