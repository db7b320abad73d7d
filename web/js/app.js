// Content area and branding at the top of the navigation.
const contentArea = document.getElementById('content-area');

// Redraws the brand from the settings: the app logo, else the app name, else the default brand.
// The brand shows at most two lines, the rest cut with "…"; a name that does not fit one line
// is set smaller, so that its two lines take the height of one and leave the menu its room.
// The whole name is the brand's tooltip.
async function updateAppBranding() {
    const container = document.getElementById('app-branding-container');
    if (!container) return;
    const settings = (await getSettings()) || {};
    container.classList.remove('app-branding-long', 'app-branding-logo');
    container.removeAttribute('title');

    if (settings.appLogoBase64 && isSafeImageDataUrl(settings.appLogoBase64)) {
        const img = document.createElement('img');
        img.src = settings.appLogoBase64;
        img.alt = 'Logo do App';
        img.className = 'app-logo';
        container.replaceChildren(img);
        container.classList.add('app-branding-logo');
        return;
    }

    const span = document.createElement('span');
    if (settings.appName) {
        const name = String(settings.appName);
        const pieces = name.split(' ');
        const rest = pieces.slice(1);
        span.textContent = rest.length ? ' ' + rest.join(' ') : '';
        container.replaceChildren(document.createTextNode(pieces[0]), span);
        container.title = name;
        // measured in the brand's own face, which may still be loading at start-up
        try {
            await document.fonts.load(`800 ${getComputedStyle(container).fontSize} Inter`);
        } catch (error) {
            // the fallback face is measured then, as it is the one shown
        }
        container.style.whiteSpace = 'nowrap';
        const long = container.scrollWidth > container.clientWidth;
        container.style.whiteSpace = '';
        container.classList.toggle('app-branding-long', long);
    } else {
        span.textContent = 'Riroza';
        container.replaceChildren(document.createTextNode('ZARO'), span);
    }
}

