/*
 * Builds the menu bar and carries out its items. createMenuBar attaches one MenuTargets to the
 * window, and the handlers for the application and window menus receive it as their data; each
 * editing item instead carries an EditAction of its own, naming the command to run on the view.
 * Shortcuts come in two kinds: bindShortcut makes the window act on the key, while showShortcut
 * only prints it beside the label.
 */
#include "menu_bar.hpp"

#include "close_guard.hpp"
#include "gobject_ptr.hpp"

#include <string>

namespace orbitcast::gtk {
namespace {

// Borrowed pointers, shared by the handlers. The struct is freed with the window, so `config` has
// to stay valid for as long as the window can activate an item.
struct MenuTargets {
    GtkWindow* window;
    WebKitWebView* view;
    const AppConfig* config;
};

// Returns the inner menu, not the item on the bar, so that callers can append to it directly.
GtkWidget* addSubmenu(GtkWidget* bar, const char* label) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    return menu;
}

// `data` reaches the handler as it is and is not owned here; the caller must keep it alive as long
// as the item can be activated.
GtkWidget* addItem(GtkWidget* menu, const char* label, GCallback activate, gpointer data) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    g_signal_connect(item, "activate", activate, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

// Binds the shortcut: the window handles it before the page sees the key.
void bindShortcut(GtkWidget* item, GtkAccelGroup* accelerators, guint key, GdkModifierType modifiers) {
    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
}

// Only shows the shortcut: the key goes to the page, whose own handlers and text fields act on it.
void showShortcut(GtkWidget* item, guint key, GdkModifierType modifiers) {
    // The child of an item made with a label is a GtkAccelLabel, which can display a key without
    // any accelerator group knowing of it.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, modifiers);
}

void addSeparator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

void showAbout(GtkMenuItem*, gpointer data) {
    const auto* targets = static_cast<const MenuTargets*>(data);
    const auto& identity = targets->config->identity;
    // The temporary strings last until the call returns, and the final nullptr ends the list of
    // property names and values.
    gtk_show_about_dialog(targets->window, "program-name", std::string(identity.productName).c_str(),
                          "version", std::string(identity.version).c_str(), "comments",
                          std::string(targets->config->package.description).c_str(), nullptr);
}

// The application has one window: quitting is closing it, with the page's say about unsaved edits.
void quit(GtkMenuItem*, gpointer data) {
    requestClose(static_cast<const MenuTargets*>(data)->view);
}

// One per editing item. `command` is not copied, so it must outlive the item; the callers pass
// WebKit's string constants.
struct EditAction {
    WebKitWebView* view;
    const char* command;
};

GtkWidget* addEditItem(GtkWidget* menu, const char* label, const char* command, const MenuTargets* targets) {
    auto* action = new EditAction{targets->view, command};
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast.
    GtkWidget* item = addItem(menu, label, G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                                  const auto* edit = static_cast<const EditAction*>(data);
                                  webkit_web_view_execute_editing_command(edit->view, edit->command);
                              }),
                              action);
    // Tied to the item, so the action lives exactly as long as the handler that reads it can be
    // called.
    g_object_set_data_full(G_OBJECT(item), "orbitcast-edit-action", action,
                           [](gpointer owned) { delete static_cast<EditAction*>(owned); });
    return item;
}

void minimise(GtkMenuItem*, gpointer data) {
    gtk_window_iconify(static_cast<const MenuTargets*>(data)->window);
}

void toggleMaximise(GtkMenuItem*, gpointer data) {
    // Asks the window for its present state instead of keeping a flag, so the item also works
    // after the window was maximised by other means, such as its title bar.
    GtkWindow* window = static_cast<const MenuTargets*>(data)->window;
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

void closeWindow(GtkMenuItem*, gpointer data) {
    requestClose(static_cast<const MenuTargets*>(data)->view);
}

} // namespace

GtkWidget* createMenuBar(GtkWindow* window, WebKitWebView* view, const AppConfig& config) {
    auto* targets = new MenuTargets{window, view, &config};
    g_object_set_data_full(G_OBJECT(window), "orbitcast-menu-targets", targets,
                           [](gpointer owned) { delete static_cast<MenuTargets*>(owned); });
    // The window takes a reference of its own to the group, so the local one may go when this
    // function returns.
    const GObjectPtr<GtkAccelGroup> accelerators(gtk_accel_group_new());
    gtk_window_add_accel_group(window, accelerators.get());

    GtkWidget* bar = gtk_menu_bar_new();
    const auto control = GDK_CONTROL_MASK;
    const auto controlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

    // The underscore marks the next letter as the mnemonic: a product named "Demo" gives "_Demo",
    // opened with Alt+D.
    const std::string appLabel = "_" + std::string(config.identity.productName);
    GtkWidget* app = addSubmenu(bar, appLabel.c_str());
    const std::string aboutLabel = "_About " + std::string(config.identity.productName);
    addItem(app, aboutLabel.c_str(), G_CALLBACK(showAbout), targets);
    addSeparator(app);
    const std::string quitLabel = "_Quit " + std::string(config.identity.productName);
    bindShortcut(addItem(app, quitLabel.c_str(), G_CALLBACK(quit), targets), accelerators.get(), GDK_KEY_q,
                 control);

    GtkWidget* editMenu = addSubmenu(bar, "_Edit");
    // The editing keys are shown but not bound. If they were bound, the window would take Ctrl+Z
    // before the page's own undo could see it.
    showShortcut(addEditItem(editMenu, "_Undo", WEBKIT_EDITING_COMMAND_UNDO, targets), GDK_KEY_z, control);
    showShortcut(addEditItem(editMenu, "_Redo", WEBKIT_EDITING_COMMAND_REDO, targets), GDK_KEY_z,
                 controlShift);
    addSeparator(editMenu);
    // The mnemonic is the "t" because Copy in the same menu already uses the "C"; Maximise below
    // likewise leaves the "M" to Minimise.
    showShortcut(addEditItem(editMenu, "Cu_t", WEBKIT_EDITING_COMMAND_CUT, targets), GDK_KEY_x, control);
    showShortcut(addEditItem(editMenu, "_Copy", WEBKIT_EDITING_COMMAND_COPY, targets), GDK_KEY_c, control);
    showShortcut(addEditItem(editMenu, "_Paste", WEBKIT_EDITING_COMMAND_PASTE, targets), GDK_KEY_v, control);
    showShortcut(addEditItem(editMenu, "Select _All", WEBKIT_EDITING_COMMAND_SELECT_ALL, targets), GDK_KEY_a,
                 control);

    GtkWidget* windowMenu = addSubmenu(bar, "_Window");
    bindShortcut(addItem(windowMenu, "_Minimise", G_CALLBACK(minimise), targets), accelerators.get(),
                 GDK_KEY_m, control);
    addItem(windowMenu, "Ma_ximise", G_CALLBACK(toggleMaximise), targets);
    addSeparator(windowMenu);
    bindShortcut(addItem(windowMenu, "_Close Window", G_CALLBACK(closeWindow), targets), accelerators.get(),
                 GDK_KEY_w, control);
    return bar;
}

} // namespace orbitcast::gtk
