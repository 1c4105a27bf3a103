// The functions of libchafa that the terminal monitor calls, found when the
// terminal is about to show a picture: verix itself does not link libchafa,
// so a run whose output is no terminal never loads it.
#pragma once

#include <chafa.h>

#include <optional>

namespace monitors {

struct ChafaLibrary {
  // The host's libchafa (`soname`, by default the one verix was built
  // with), or nullopt when it does not load or lacks one of the functions.
  static std::optional<ChafaLibrary> load(const char* soname = nullptr);

  decltype(&chafa_term_db_get_default) term_db_get_default = nullptr;
  decltype(&chafa_term_db_detect) term_db_detect = nullptr;
  decltype(&chafa_term_info_have_seq) term_info_have_seq = nullptr;
  decltype(&chafa_term_info_unref) term_info_unref = nullptr;
  decltype(&chafa_symbol_map_new) symbol_map_new = nullptr;
  decltype(&chafa_symbol_map_add_by_tags) symbol_map_add_by_tags = nullptr;
  decltype(&chafa_symbol_map_remove_by_tags) symbol_map_remove_by_tags = nullptr;
  decltype(&chafa_symbol_map_unref) symbol_map_unref = nullptr;
  decltype(&chafa_canvas_config_new) canvas_config_new = nullptr;
  decltype(&chafa_canvas_config_set_geometry) canvas_config_set_geometry = nullptr;
  decltype(&chafa_canvas_config_set_cell_geometry) canvas_config_set_cell_geometry = nullptr;
  decltype(&chafa_canvas_config_set_pixel_mode) canvas_config_set_pixel_mode = nullptr;
  decltype(&chafa_canvas_config_set_canvas_mode) canvas_config_set_canvas_mode = nullptr;
  decltype(&chafa_canvas_config_set_dither_mode) canvas_config_set_dither_mode = nullptr;
  decltype(&chafa_canvas_config_set_symbol_map) canvas_config_set_symbol_map = nullptr;
  decltype(&chafa_canvas_config_unref) canvas_config_unref = nullptr;
  decltype(&chafa_canvas_new) canvas_new = nullptr;
  decltype(&chafa_canvas_draw_all_pixels) canvas_draw_all_pixels = nullptr;
  decltype(&chafa_canvas_print) canvas_print = nullptr;
  decltype(&chafa_canvas_unref) canvas_unref = nullptr;
  // GLib's g_string_free, for the text chafa prints; found through
  // libchafa, which depends on GLib.
  decltype(&g_string_free) string_free = nullptr;
};

}  // namespace monitors
