// Shared pt-BR helpers: money, phone, CPF/CNPJ and date formats, input masks,
// e-mail check, debounce, initials avatar and HTML escaping. No state, no data access.

const UTILS_BRL_FORMAT = new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' });

// Escapes text for use inside markup, in element content and in quoted attribute values.
function escapeHtml(text) {
    if (text === null || text === undefined) return '';
    return String(text)
        .replace(/&/g, '&amp;')
        .replace(/</g, '&lt;')
        .replace(/>/g, '&gt;')
        .replace(/"/g, '&quot;')
        .replace(/'/g, '&#39;');
}

// True for a PNG or JPEG picture held as a base64 data URL (the only pictures the views show).
function isSafeImageDataUrl(url) {
    return typeof url === 'string' && /^data:image\/(?:png|jpeg);base64,[A-Za-z0-9+/]*={0,2}$/.test(url);
}

// Reads a picked picture file as a data URL. Resolves with the URL only for a real PNG or
// JPEG (checked by its first bytes, not by the file's name), else with null; rejects when
// the file cannot be read.
function readPictureFile(file) {
    return new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => {
            const url = String(reader.result || '');
            const isPicture = isSafeImageDataUrl(url)
                && (url.startsWith('data:image/png;base64,iVBORw0KGgo') || url.startsWith('data:image/jpeg;base64,/9j/'));
            resolve(isPicture ? url : null);
        };
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(file);
    });
}

function formatCurrency(value) {
    const number = Number(value);
    if (Number.isNaN(number)) return UTILS_BRL_FORMAT.format(0);
    return UTILS_BRL_FORMAT.format(number);
}

function parseCurrency(value) {
    if (typeof value !== 'string') return value;
    const text = value.replace('R$', '').trim().replace(/\./g, '').replace(',', '.');
    return parseFloat(text);
}

function utilsOnlyDigits(value) {
    return String(value === null || value === undefined ? '' : value).replace(/\D/g, '');
}

function formatPhoneNumber(value) {
    if (!value) return '';
    const d = utilsOnlyDigits(value);
    if (d.length === 11) return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
    if (d.length === 10) return `(${d.slice(0, 2)}) ${d.slice(2, 6)}-${d.slice(6)}`;
    return d;
}

// CPF form up to eleven digits, CNPJ form from the twelfth on.
function utilsShapeCpfCnpj(digits) {
    const d = digits;
    if (d.length <= 11) {
        let out = d.slice(0, 3);
        if (d.length > 3) out += '.' + d.slice(3, 6);
        if (d.length > 6) out += '.' + d.slice(6, 9);
        if (d.length > 9) out += '-' + d.slice(9);
        return out;
    }
    let out = `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}`;
    if (d.length > 12) out += '-' + d.slice(12);
    return out;
}

function formatDocument(value) {
    if (!value) return '';
    return utilsShapeCpfCnpj(utilsOnlyDigits(value));
}

// Digits as a whole number in pt-BR grouping ("1234567" -> "1.234.567"); leading zeros vanish.
function utilsGroupThousands(digits) {
    const whole = digits.replace(/^0+(?=\d)/, '');
    return whole.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

// Digits read as cents, written "1.234,56".
function utilsCentsToText(digits) {
    const padded = digits.replace(/^0+/, '').padStart(3, '0');
    return utilsGroupThousands(padded.slice(0, -2)) + ',' + padded.slice(-2);
}

function maskCurrencyOnInput(inputElement) {
    inputElement.addEventListener('input', () => {
        const digits = inputElement.value.replace(/R\$ ?/g, '').replace(/\D/g, '');
        inputElement.value = digits ? 'R$ ' + utilsCentsToText(digits) : '';
    });
}

function unmaskCurrency(maskedValue) {
    if (maskedValue === null || maskedValue === undefined || maskedValue === '') return 0;
    const digits = String(maskedValue).replace(/\D/g, '');
    if (!digits) return NaN;
    return Number(digits) / 100;
}

function maskPercentageOnInput(inputElement) {
    inputElement.addEventListener('input', (event) => {
        const value = inputElement.value;
        let digits = value.replace(/\D/g, '');
        if (event && event.inputType === 'deleteContentBackward' && !value.endsWith('%')) {
            digits = digits.slice(0, -1);
        }
        inputElement.value = digits ? utilsCentsToText(digits) + '%' : '';
    });
}

function unmaskPercentage(maskedValue) {
    return unmaskCurrency(maskedValue);
}

function maskPhoneOnInput(inputElement) {
    inputElement.addEventListener('input', () => {
        const d = inputElement.value.replace(/\D/g, '').slice(0, 11);
        let out = d.length >= 3 ? `(${d.slice(0, 2)}) ${d.slice(2)}` : d;
        out = out.replace(/(\d)(\d{4})$/, '$1-$2');
        inputElement.value = out;
    });
}

function maskCpfCnpjOnInput(inputElement) {
    inputElement.addEventListener('input', () => {
        inputElement.value = utilsShapeCpfCnpj(inputElement.value.replace(/\D/g, '').slice(0, 14));
    });
}

function maskIntegerWithThousandSeparator(inputElement) {
    inputElement.addEventListener('input', () => {
        const digits = inputElement.value.replace(/\D/g, '');
        inputElement.value = digits ? utilsGroupThousands(digits) : '';
    });
}

function getLocalDateForInput(date = new Date()) {
    const y = String(date.getFullYear()).padStart(4, '0');
    const m = String(date.getMonth() + 1).padStart(2, '0');
    const d = String(date.getDate()).padStart(2, '0');
    return `${y}-${m}-${d}`;
}

function debounce(func, wait) {
    let timer = null;
    return function debounced(...args) {
        clearTimeout(timer);
        timer = setTimeout(() => {
            timer = null;
            func(...args);
        }, wait);
    };
}

function isValidEmail(email) {
    if (!email) return false;
    return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(String(email));
}

function generateInitialsAvatar(name) {
    if (!name) return '';
    const text = String(name);
    const initials = text.split(' ').slice(0, 2)
        .map((piece) => Array.from(piece)[0] || '')
        .join('')
        .toUpperCase();

    let hash = 0;
    for (let i = 0; i < text.length; i++) {
        hash = text.charCodeAt(i) + (hash << 5) - hash;
    }
    const hue = hash % 360;

    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
        + `<circle cx="50" cy="50" r="50" fill="hsl(${hue}, 50%, 85%)"/>`
        + `<text x="50%" y="50%" text-anchor="middle" dy=".3em" fill="hsl(${hue}, 50%, 30%)"`
        + ` font-size="40" font-family="Inter, sans-serif" font-weight="600">${escapeHtml(initials)}</text>`
        + '</svg>';

    const bytes = new TextEncoder().encode(svg);
    let binary = '';
    for (let i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
    return 'data:image/svg+xml;base64,' + btoa(binary);
}
