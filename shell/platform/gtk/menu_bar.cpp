#include "menu_bar.hpp"

#include "close_guard.hpp"

#include <string>

namespace orbitcast::gtk {
namespace {

struct MenuTargets {
    GtkWindow* window;
    WebKitWebView* view;
    const AppConfig* config;
};

GtkWidget* add_submenu(GtkWidget* bar, const char* label) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    return menu;
}

GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback activate, gpointer data) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    g_signal_connect(item, "activate", activate, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

// Binds the shortcut: the window handles it before the page sees the key.
void bind_shortcut(GtkWidget* item, GtkAccelGroup* accelerators, guint key, GdkModifierType modifiers) {
    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
}

// Only shows the shortcut: the key goes to the page, whose own handlers and text fields act on it.
void show_shortcut(GtkWidget* item, guint key, GdkModifierType modifiers) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, modifiers);
}

void add_separator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

void show_about(GtkMenuItem*, gpointer data) {
    const auto* targets = static_cast<const MenuTargets*>(data);
    const auto& identity = targets->config->identity;
    gtk_show_about_dialog(targets->window, "program-name", std::string(identity.product_name).c_str(),
                          "version", std::string(identity.version).c_str(), "comments",
                          std::string(targets->config->package.description).c_str(), nullptr);
}

// The application has one window: quitting is closing it, with the page's say about unsaved edits.
void quit(GtkMenuItem*, gpointer data) {
    request_close(static_cast<const MenuTargets*>(data)->view);
}

struct EditAction {
    WebKitWebView* view;
    const char* command;
};

GtkWidget* add_edit_item(GtkWidget* menu, const char* label, const char* command,
                         const MenuTargets* targets) {
    auto* action = new EditAction{targets->view, command};
    GtkWidget* item = add_item(menu, label, G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                                   const auto* edit = static_cast<const EditAction*>(data);
                                   webkit_web_view_execute_editing_command(edit->view, edit->command);
                               }),
                               action);
    g_object_set_data_full(G_OBJECT(item), "orbitcast-edit-action", action,
                           [](gpointer owned) { delete static_cast<EditAction*>(owned); });
    return item;
}

void minimise(GtkMenuItem*, gpointer data) {
    gtk_window_iconify(static_cast<const MenuTargets*>(data)->window);
}

void toggle_maximise(GtkMenuItem*, gpointer data) {
    GtkWindow* window = static_cast<const MenuTargets*>(data)->window;
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

void close_window(GtkMenuItem*, gpointer data) {
    request_close(static_cast<const MenuTargets*>(data)->view);
}

} // namespace

GtkWidget* create_menu_bar(GtkWindow* window, WebKitWebView* view, const AppConfig& config) {
    auto* targets = new MenuTargets{window, view, &config};
    g_object_set_data_full(G_OBJECT(window), "orbitcast-menu-targets", targets,
                           [](gpointer owned) { delete static_cast<MenuTargets*>(owned); });
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accelerators);
    g_object_unref(accelerators);

    GtkWidget* bar = gtk_menu_bar_new();
    const auto control = GDK_CONTROL_MASK;
    const auto control_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

    const std::string app_label = "_" + std::string(config.identity.product_name);
    GtkWidget* app = add_submenu(bar, app_label.c_str());
    const std::string about_label = "_About " + std::string(config.identity.product_name);
    add_item(app, about_label.c_str(), G_CALLBACK(show_about), targets);
    add_separator(app);
    const std::string quit_label = "_Quit " + std::string(config.identity.product_name);
    bind_shortcut(add_item(app, quit_label.c_str(), G_CALLBACK(quit), targets), accelerators, GDK_KEY_q,
                  control);

    GtkWidget* edit_menu = add_submenu(bar, "_Edit");
    show_shortcut(add_edit_item(edit_menu, "_Undo", WEBKIT_EDITING_COMMAND_UNDO, targets), GDK_KEY_z,
                  control);
    show_shortcut(add_edit_item(edit_menu, "_Redo", WEBKIT_EDITING_COMMAND_REDO, targets), GDK_KEY_z,
                  control_shift);
    add_separator(edit_menu);
    show_shortcut(add_edit_item(edit_menu, "Cu_t", WEBKIT_EDITING_COMMAND_CUT, targets), GDK_KEY_x, control);
    show_shortcut(add_edit_item(edit_menu, "_Copy", WEBKIT_EDITING_COMMAND_COPY, targets), GDK_KEY_c,
                  control);
    show_shortcut(add_edit_item(edit_menu, "_Paste", WEBKIT_EDITING_COMMAND_PASTE, targets), GDK_KEY_v,
                  control);
    show_shortcut(add_edit_item(edit_menu, "Select _All", WEBKIT_EDITING_COMMAND_SELECT_ALL, targets),
                  GDK_KEY_a, control);

    GtkWidget* window_menu = add_submenu(bar, "_Window");
    bind_shortcut(add_item(window_menu, "_Minimise", G_CALLBACK(minimise), targets), accelerators, GDK_KEY_m,
                  control);
    add_item(window_menu, "Ma_ximise", G_CALLBACK(toggle_maximise), targets);
    add_separator(window_menu);
    bind_shortcut(add_item(window_menu, "_Close Window", G_CALLBACK(close_window), targets), accelerators,
                  GDK_KEY_w, control);
    return bar;
}

} // namespace orbitcast::gtk
