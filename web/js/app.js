// Content area and branding at the top of the navigation.
const contentArea = document.getElementById('content-area');

// Redraws the brand from the settings: the app logo, else the app name, else the default brand.
async function updateAppBranding() {
    const container = document.getElementById('app-branding-container');
    if (!container) return;
    const settings = (await getSettings()) || {};

    if (settings.appLogoBase64 && isSafeImageDataUrl(settings.appLogoBase64)) {
        const img = document.createElement('img');
        img.src = settings.appLogoBase64;
        img.alt = 'Logo do App';
        img.className = 'app-logo';
        container.replaceChildren(img);
        return;
    }

    const span = document.createElement('span');
    if (settings.appName) {
        const pieces = String(settings.appName).split(' ');
        const rest = pieces.slice(1);
        span.textContent = rest.length ? ' ' + rest.join(' ') : '';
        container.replaceChildren(document.createTextNode(pieces[0]), span);
    } else {
        span.textContent = 'Riroza';
        container.replaceChildren(document.createTextNode('ZARO'), span);
    }
}
