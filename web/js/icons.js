const AppIcons = {};
