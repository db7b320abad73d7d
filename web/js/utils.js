// Shared pt-BR helpers: money, phone, CPF/CNPJ and date formats, input masks,
// e-mail check, debounce, initials avatar and HTML escaping. No state, no data access.

// Made at the first use: building it loads the locale's currency data, which the page's
// start does not need.
let UTILS_BRL_FORMAT = null;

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
    if (!UTILS_BRL_FORMAT) UTILS_BRL_FORMAT = new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' });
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

// A picture in an img cannot use the page's fonts, so the SVG names installed sans-serif
// families after Inter (some engines take a serif default when only "sans-serif" is named).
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
        + ` font-size="40" font-family="Inter, 'DejaVu Sans', 'Liberation Sans', Arial, Helvetica, sans-serif" font-weight="600">${escapeHtml(initials)}</text>`
        + '</svg>';

    const bytes = new TextEncoder().encode(svg);
    let binary = '';
    for (let i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
    return 'data:image/svg+xml;base64,' + btoa(binary);
}

// Reais rounded to cents; toPrecision strips binary noise such as 1.005 * 100 = 100.49999.
// Anything that is not a finite number counts as 0.
function roundMoney(value) {
    const n = Number(value);
    if (!Number.isFinite(n)) return 0;
    return Math.round(Number((n * 100).toPrecision(15))) / 100;
}

// A decimal typed the Brazilian way ("2,5") or with a point ("2.5"); an empty text is 0.
// Returns NaN for anything else ("abc", "1,2,3"), so the caller can refuse it.
function parseDecimalText(text) {
    const value = String(text === null || text === undefined ? '' : text).trim();
    if (value === '') return 0;
    if (!/^[+-]?(\d+([.,]\d*)?|[.,]\d+)$/.test(value)) return NaN;
    return Number(value.replace(',', '.'));
}

// The card fee in percent, as the checkout and the service-order billing take it: a number
// from 0 to 100 with at most two decimals, typed with a comma or a point and an optional "%"
// ("2,5", "2.55 %", "100"); an empty text is 0. NaN for anything else ("499", "-1", "2,555").
function parseCardFee(text) {
    const value = String(text === null || text === undefined ? '' : text).trim();
    if (value === '') return 0;
    const match = /^(\d+(?:[.,]\d{0,2})?|[.,]\d{1,2})\s*%?$/.exec(value);
    if (!match) return NaN;
    const fee = Number(match[1].replace(',', '.'));
    return fee <= 100 ? fee : NaN;
}

// A record number as the views show it: "#" is the caller's, this pads the id with zeros.
function padRecordId(id, width = 5) {
    return String(id === null || id === undefined ? '' : id).padStart(width, '0');
}

function utilsDayText(date, utc) {
    if (Number.isNaN(date.getTime())) return '';
    const d = utc ? date.getUTCDate() : date.getDate();
    const m = (utc ? date.getUTCMonth() : date.getMonth()) + 1;
    const y = utc ? date.getUTCFullYear() : date.getFullYear();
    return `${String(d).padStart(2, '0')}/${String(m).padStart(2, '0')}/${String(y).padStart(4, '0')}`;
}

// dd/mm/yyyy of a stored moment or day by the UTC calendar (picked days stored at 00:00 UTC
// do not move back a day); '' for a missing or unreadable value.
function formatUtcDay(value) {
    if (value === null || value === undefined || value === '') return '';
    return utilsDayText(new Date(value), true);
}

// dd/mm/yyyy of a stored moment by the local calendar; '' for a missing or unreadable value.
function formatLocalDay(value) {
    if (value === null || value === undefined || value === '') return '';
    return utilsDayText(new Date(value), false);
}

// Shared view toolkit: message boxes, overlays, paging bars, picture fields,
// confirm-then-write, load sequencing and print windows. Views use these instead of
// writing their own copies.
const ViewKit = {
    // Message boxes through the host. `error` and `warn` log nothing: the caller logs the cause.
    info(text, title = 'Sucesso') {
        return hostBridge.showMessageDialog(text, { title, kind: 'info' });
    },
    warn(text, title = 'Atenção') {
        return hostBridge.showMessageDialog(text, { title, kind: 'warning' });
    },
    error(text, title = 'Erro') {
        return hostBridge.showMessageDialog(text, { title, kind: 'error' });
    },

    // Marks a field as refused (announced as invalid), or clears the mark.
    markField(field, refused) {
        if (!field) return;
        field.classList.toggle('field-invalid', Boolean(refused));
        if (refused) field.setAttribute('aria-invalid', 'true');
        else field.removeAttribute('aria-invalid');
    },

    // Marks the field, says why it is refused and puts the cursor back in it.
    async refuseField(field, text) {
        ViewKit.markField(field, true);
        await ViewKit.warn(text);
        if (field && field.isConnected) field.focus();
    },

    // The fee typed in a card-fee field (`parseCardFee`); the field is marked while its text
    // is refused, and the answer is then NaN.
    cardFee(field) {
        const fee = parseCardFee(field ? field.value : '');
        ViewKit.markField(field, Number.isNaN(fee));
        return fee;
    },

    // Says what a card-fee field takes, naming it by its label, and puts the cursor back in it.
    refuseCardFee(field) {
        const label = field.labels && field.labels.length ? field.labels[0].textContent.trim() : 'Taxa';
        return ViewKit.refuseField(field, `O campo "${label}" aceita um número de 0 a 100, com até duas casas decimais (por exemplo, 2,5).`);
    },

    // Appends a `modal-overlay` holding one `modal-content` box with the given markup.
    // Returns { overlay, box, close }. A click on the dim backdrop and Escape close it unless
    // told otherwise; `onClose` runs once, however it closed.
    openOverlay(contentHtml, { boxClass = '', overlayClass = '', closeOnBackdrop = true, closeOnEscape = true, onClose } = {}) {
        const overlay = document.createElement('div');
        overlay.className = ('modal-overlay ' + overlayClass).trim();
        const box = document.createElement('div');
        box.className = ('modal-content ' + boxClass).trim();
        box.innerHTML = contentHtml;
        overlay.appendChild(box);
        let closed = false;
        const onKey = (event) => {
            if (event.key === 'Escape' && overlay.isConnected && overlay === ViewKit.topOverlay()) {
                event.preventDefault();
                close();
            }
        };
        const close = () => {
            if (closed) return;
            closed = true;
            document.removeEventListener('keydown', onKey);
            overlay.remove();
            if (onClose) onClose();
        };
        if (closeOnBackdrop) overlay.addEventListener('click', (event) => { if (event.target === overlay) close(); });
        if (closeOnEscape) document.addEventListener('keydown', onKey);
        document.body.appendChild(overlay);
        return { overlay, box, close };
    },

    topOverlay() {
        const all = document.querySelectorAll('body > .modal-overlay');
        return all.length ? all[all.length - 1] : null;
    },

    // An e-mail as escaped markup that may wrap only after "@" or "_" and before "." (and after
    // "-", as any text), for lists whose column must not grow with a long address.
    emailHtml(email) {
        return String(email === null || email === undefined ? '' : email)
            .split(/(?<=[@_])|(?=\.)/).map(escapeHtml).join('<wbr>');
    },

    // A phone as escaped markup that may wrap only at its blanks ("(82) 3222-2222" never
    // splits its number), with the `phone-part` class of the style sheet.
    phoneHtml(phone) {
        return String(phone === null || phone === undefined ? '' : phone).split(' ')
            .map((part) => (part ? `<span class="phone-part">${escapeHtml(part)}</span>` : '')).join(' ');
    },

    // Draws a paging bar into `container`: previous button, "Página p de n", next button.
    // With one page or none the bar is emptied. Buttons are chevrons with titles unless
    // `labels` gives their texts; ids default to prev-page-btn / next-page-btn.
    pagingBar(container, { page, pages, onPage, labels = null, ids = ['prev-page-btn', 'next-page-btn'], infoClass = '' }) {
        if (!container) return;
        container.replaceChildren();
        if (!(pages > 1)) return;
        const make = (which) => {
            const button = document.createElement('button');
            button.type = 'button';
            button.className = 'btn-secondary';
            button.id = ids[which];
            if (labels) button.textContent = labels[which];
            else {
                button.innerHTML = which === 0 ? UiIcons.chevronLeft : UiIcons.chevronRight;
                button.title = which === 0 ? 'Página Anterior' : 'Próxima Página';
            }
            const target = which === 0 ? page - 1 : page + 1;
            button.disabled = which === 0 ? page <= 1 : page >= pages;
            button.addEventListener('click', () => {
                if (target >= 1 && target <= pages) onPage(target);
            });
            return button;
        };
        const info = document.createElement('span');
        if (infoClass) info.className = infoClass;
        info.textContent = `Página ${page} de ${pages}`;
        container.append(make(0), info, make(1));
    },

    // The slice of `list` on page `page` of `size` items, with the page brought within
    // 1..pages (1 when the list is empty). Returns { page, pages, items }.
    pageOf(list, page, size) {
        const pages = Math.ceil(list.length / size);
        const current = Math.min(Math.max(1, Number(page) || 1), Math.max(pages, 1));
        const start = (current - 1) * size;
        return { page: current, pages, items: list.slice(start, start + size) };
    },

    // Wires a picture field: a file input, an optional remove button and a `show(url|null)`
    // that draws the preview. Only PNG or JPEG pictures are taken (the one picture reader);
    // anything else is refused with a box titled `refusedTitle`. A file that cannot be read is
    // reported with `unreadableText` (null: only logged). The remove button is hidden while
    // there is no picture unless `toggleRemove` is false. `value()` tells what to store:
    // undefined = unchanged, null = removed, a data URL = newly picked.
    pictureField({ input, removeButton = null, show, initial = null, refusedTitle = 'Atenção', unreadableText = 'Não foi possível ler a imagem escolhida.', toggleRemove = true }) {
        let picked;
        const current = () => (picked === undefined ? (isSafeImageDataUrl(initial) ? initial : null) : picked);
        const redraw = () => {
            const url = current();
            show(url);
            if (removeButton && toggleRemove) removeButton.style.display = url ? '' : 'none';
        };
        input.addEventListener('change', () => {
            const file = input.files && input.files[0];
            if (!file) return;
            readPictureFile(file).then((url) => {
                if (!url) {
                    input.value = '';
                    ViewKit.warn('Escolha uma imagem PNG ou JPEG.', refusedTitle);
                    return;
                }
                picked = url;
                redraw();
            }, (error) => {
                console.error('Erro ao ler a imagem:', error);
                input.value = '';
                if (unreadableText !== null) ViewKit.error(unreadableText);
            });
        });
        if (removeButton) {
            removeButton.addEventListener('click', () => {
                input.value = '';
                picked = null;
                redraw();
            });
        }
        redraw();
        return { value: () => picked, current };
    },

    // Asks (when `question` is given), then runs `write` with `button` disabled, then shows
    // `success` (when given) and runs `reload`. `prepare`, when given, runs first (button
    // already disabled) and resolves with what to ask and write ({ question, confirm, write },
    // each replacing the option of that name) or with nothing to stop quietly. A failing
    // prepare, confirm box or write is logged and shown as an error box with `failure`, and
    // reload is skipped. Once the write has succeeded, a failing success box or reload is only
    // logged. Resolves true when the write ran and succeeded.
    async confirmThenWrite({ button = null, prepare = null, question = null, confirm = {}, write, success = null, successTitle = 'Sucesso', failure = 'Ocorreu um erro ao salvar.', reload = null }) {
        if (button && button.disabled) return false;
        if (button) button.disabled = true;
        try {
            try {
                let ask = { question, confirm, write };
                if (prepare) {
                    const prepared = await prepare();
                    if (!prepared) return false;
                    ask = Object.assign(ask, prepared);
                }
                if (ask.question !== null && ask.question !== undefined) {
                    const ok = await hostBridge.showConfirmDialog(ask.question, Object.assign({ title: 'Confirmar', kind: 'warning' }, ask.confirm));
                    if (!ok) return false;
                }
                await ask.write();
            } catch (error) {
                console.error(failure, error);
                await ViewKit.error(typeof failure === 'function' ? failure(error) : failure);
                return false;
            }
            if (success !== null) {
                await ViewKit.info(success, successTitle).catch((error) => console.error('Erro ao exibir a mensagem:', error));
            }
        } finally {
            if (button && button.isConnected) button.disabled = false;
        }
        if (reload) {
            try {
                await reload();
            } catch (error) {
                console.error('Erro ao recarregar a tela:', error);
            }
        }
        return true;
    },

    // A busy overlay for a long operation: a spinner, what is being done and, when given, how
    // far it is. Until `close()` the rest of the page takes no clicks, focus or keys.
    // `update(text, progress)` changes the text; `progress` { done, total } shows a bar and
    // "done de total". `painted()` resolves once what was set is on screen (await it before
    // long work that holds the page).
    busy(text) {
        const { overlay, box, close } = ViewKit.openOverlay(
            '<div class="busy-spinner" aria-hidden="true"></div>'
            + '<p class="busy-text" role="status" aria-live="polite"></p>'
            + '<div class="busy-progress" hidden><div class="busy-progress-bar"></div></div>'
            + '<p class="busy-count" hidden></p>',
            { boxClass: 'busy-box', overlayClass: 'busy-overlay', closeOnBackdrop: false, closeOnEscape: false });
        overlay.setAttribute('aria-busy', 'true');
        const others = Array.from(document.body.children).filter((el) => el !== overlay && !el.inert);
        for (const el of others) el.inert = true;
        if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
        const swallow = (event) => {
            event.preventDefault();
            event.stopImmediatePropagation();
        };
        for (const type of ['keydown', 'keypress', 'keyup']) window.addEventListener(type, swallow, true);
        const textEl = box.querySelector('.busy-text');
        const bar = box.querySelector('.busy-progress');
        const fill = box.querySelector('.busy-progress-bar');
        const count = box.querySelector('.busy-count');
        const update = (next, progress = null) => {
            textEl.textContent = next;
            const total = progress ? Number(progress.total) : 0;
            bar.hidden = !(total > 0);
            count.hidden = bar.hidden;
            if (bar.hidden) {
                count.textContent = '';
                return;
            }
            const done = Math.min(total, Math.max(0, Number(progress.done) || 0));
            fill.style.width = ((done * 100) / total).toFixed(1) + '%';
            count.textContent = `${done.toLocaleString('pt-BR')} de ${total.toLocaleString('pt-BR')}`;
        };
        update(text);
        let closed = false;
        return {
            update,
            // A hidden window draws no frames: then a short wait stands in for the frame.
            painted: () => new Promise((resolve) => {
                const fallback = setTimeout(resolve, 100);
                requestAnimationFrame(() => setTimeout(() => {
                    clearTimeout(fallback);
                    resolve();
                }, 0));
            }),
            close() {
                if (closed) return;
                closed = true;
                for (const type of ['keydown', 'keypress', 'keyup']) window.removeEventListener(type, swallow, true);
                for (const el of others) el.inert = false;
                close();
            },
        };
    },

    // A long list drawn in chunks: `show(items)` empties `list` and draws the first `chunk`
    // items (`markup(item)` gives each one's HTML), or `empty` (markup) when there are none;
    // more are appended whenever the last one drawn comes within one screen of the visible
    // part of `scroller` (default: `list` itself when it scrolls, else the content area).
    // `show(items, { keep: true })` draws at least as many as were shown before and keeps the
    // scroll position (a redraw of the same list). With `reuse` (one element per item, drawn
    // from the item alone), a later `show` keeps the elements of the items it draws again,
    // so narrowing a search only removes cards. Returns { show, owns(element) }.
    chunkedList(list, { markup, chunk = 50, scroller = null, empty = '', reuse = false }) {
        let items = [];
        let shown = 0;
        let observer = null;
        // [item, element] of what is drawn, with `reuse`.
        let drawn = [];
        // Looked up once (it asks for the list's style, which costs a style pass).
        let box = scroller;
        const scrollBox = () => {
            if (!box) {
                const overflow = getComputedStyle(list).overflowY;
                box = overflow === 'auto' || overflow === 'scroll' ? list : document.getElementById('content-area');
            }
            return box;
        };
        // Draws `run` in one piece before `before` (null: at the end) and notes its elements.
        const insert = (run, before) => {
            const html = run.map(markup).join('');
            if (before) before.insertAdjacentHTML('beforebegin', html);
            else list.insertAdjacentHTML('beforeend', html);
            if (!reuse) return;
            const made = [];
            let el = before ? before.previousElementSibling : list.lastElementChild;
            for (let i = run.length - 1; i >= 0 && el; i--, el = el.previousElementSibling) made[i] = el;
            run.forEach((item, i) => drawn.push([item, made[i]]));
        };
        const append = (count) => {
            const end = Math.min(items.length, shown + count);
            if (end <= shown) return;
            insert(items.slice(shown, end), null);
            shown = end;
        };
        // Keeps the drawn elements of the first `count` items, removes the others and draws
        // the missing ones in place. False when the list holds anything else.
        const redrawKept = (count) => {
            if (drawn.length === 0 || drawn.length !== list.childElementCount || drawn.some(([, el]) => el.parentNode !== list)) return false;
            const wanted = items.slice(0, count);
            const elements = new Map(drawn);
            const keep = new Set(wanted);
            for (const [item, el] of drawn) if (!keep.has(item)) el.remove();
            drawn = [];
            let cursor = list.firstElementChild;
            let run = [];
            for (const item of wanted) {
                const el = elements.get(item);
                if (!el || el.parentNode !== list) {
                    run.push(item);
                    continue;
                }
                if (run.length) insert(run, cursor);
                run = [];
                if (el !== cursor) list.insertBefore(el, cursor);
                drawn.push([item, el]);
                cursor = el.nextElementSibling;
            }
            if (run.length) insert(run, cursor);
            shown = wanted.length;
            return true;
        };
        // Watches the last item drawn; observing anew reports its position at once, so a
        // screen that is still short of items gets the next chunk too.
        const watch = () => {
            if (observer) observer.disconnect();
            observer = null;
            const last = list.lastElementChild;
            if (shown >= items.length || !last || typeof IntersectionObserver !== 'function') return;
            observer = new IntersectionObserver((entries) => {
                if (!list.isConnected) {
                    observer.disconnect();
                    return;
                }
                if (!entries.some((entry) => entry.isIntersecting)) return;
                append(chunk);
                watch();
            }, { root: scrollBox(), rootMargin: '0px 0px 100% 0px' });
            observer.observe(last);
        };
        return {
            show(next, { keep = false } = {}) {
                // Reading the scroll position lays the page out: only a kept place needs it.
                const top = keep && scrollBox() ? scrollBox().scrollTop : 0;
                const count = Math.max(chunk, keep ? shown : 0);
                items = Array.from(next);
                shown = 0;
                if (items.length === 0) {
                    list.innerHTML = empty;
                    drawn = [];
                } else if (!(reuse && redrawKept(Math.min(count, items.length)))) {
                    list.replaceChildren();
                    drawn = [];
                    append(count);
                }
                if (keep && scrollBox()) scrollBox().scrollTop = top;
                else if (scrollBox() === list) list.scrollTop = 0;
                watch();
            },
            owns: (element) => element === list,
        };
    },

    // Load sequencing: `begin()` starts a load and returns a check that stays true only while
    // no later load has started, so a slow earlier load never paints over a later one.
    loadSequence() {
        let latest = 0;
        return {
            begin() {
                latest += 1;
                const mine = latest;
                return () => mine === latest;
            },
        };
    },

    // The state of a sale as every view shows it, read from all its records: the records of an
    // installment group, or a sale's one record, each with its status as `salePaymentStatus`
    // reads it (a record without one is "Pago").
    // - `total`: the sum of their amounts, to cents.
    // - `parts`: per status met (paid, receivable, refunded, cancelled, then any other), its
    //   `status`, `count`, `amount`, whether it is `struck` (refunded or cancelled), a
    //   `countText` such as "1 de 3 pagas" and a `text` such as "1 de 3 pagas · R$ 166,24".
    //   `mixed`: more than one status, so a view names each share.
    // - `status`: the one status that badges, filters and row classes take: the status the
    //   records share; in a mix "Devolvido" when all of it was refunded or cancelled, else
    //   "Parcial". `badge` and `rowClass`: its classes, for known statuses only.
    // - `label`: the word a badge or a print shows: the shared status, else "Encerrado" when
    //   all of it was refunded or cancelled, else "Parcial". `receiptLabel`: the word of the
    //   receipt view, "Parcelado" for a mix of paid and due records, else the label.
    // - `struck`: every record was refunded or cancelled, so the amount shows struck and the
    //   sale's receipt is closed.
    // - `closing`: how far the sale was undone, where a view marks only that: the label when
    //   all of it was, "Parcial" when part of it was, else null.
    // - `refundable`: some record reads "Pago", the only status a refund takes.
    saleGroupState(records) {
        const ORDER = ['Pago', 'A Receber', 'Devolvido', 'Cancelado'];
        const WORDS = { Pago: 'pagas', 'A Receber': 'a receber', Devolvido: 'devolvidas', Cancelado: 'canceladas' };
        const BADGES = { Pago: 'status-ativo', 'A Receber': 'status-potencial', Parcial: 'status-parcial' };
        const ROWS = { Cancelado: 'sale-cancelled', Devolvido: 'sale-refunded' };
        const byStatus = new Map();
        let total = 0;
        let refundable = false;
        for (const record of records) {
            const status = salePaymentStatus(record);
            if (status === 'Pago') refundable = true;
            if (!byStatus.has(status)) byStatus.set(status, { status, count: 0, amount: 0 });
            const part = byStatus.get(status);
            const amount = Number(record.totalAmount) || 0;
            part.count += 1;
            part.amount += amount;
            total += amount;
        }
        const rank = (status) => (ORDER.includes(status) ? ORDER.indexOf(status) : ORDER.length);
        const parts = Array.from(byStatus.values()).sort((a, b) => rank(a.status) - rank(b.status));
        for (const part of parts) {
            part.amount = roundMoney(part.amount);
            part.struck = part.status === 'Devolvido' || part.status === 'Cancelado';
            part.countText = `${part.count} de ${records.length} ${WORDS[part.status] || part.status}`;
            part.text = `${part.countText} · ${formatCurrency(part.amount)}`;
        }
        const shared = parts.length === 1 ? parts[0].status : null;
        const struck = parts.length > 0 && parts.every((p) => p.struck);
        let status = shared;
        let label = shared;
        if (!shared) {
            status = struck ? (byStatus.has('Devolvido') ? 'Devolvido' : 'Cancelado') : 'Parcial';
            label = struck ? 'Encerrado' : 'Parcial';
        }
        let closing = null;
        if (struck) closing = label;
        else if (parts.some((p) => p.struck)) closing = 'Parcial';
        return {
            total: roundMoney(total),
            parts, mixed: parts.length > 1,
            status, badge: BADGES[status] || 'status-inativo', rowClass: ROWS[status] || '',
            label, receiptLabel: shared || closing ? label : 'Parcelado',
            struck, closing, refundable,
        };
    },

    // Opens a blank print window, writes the complete document into it and prints it once the
    // document and every picture in it have loaded (no fixed delay). Rejects when the window
    // cannot be opened. `features` is the window.open feature text (size of the window).
    async openPrintWindow(html, features = 'width=900,height=700') {
        const win = window.open('', '_blank', features);
        if (!win) throw new Error('Não foi possível abrir a janela de impressão. Verifique se pop-ups estão permitidos.');
        win.document.open();
        win.document.write(html);
        win.document.close();
        await ViewKit.printWhenLoaded(win);
        return win;
    },

    async printWhenLoaded(win) {
        const doc = win.document;
        if (doc.readyState !== 'complete') {
            await new Promise((resolve) => win.addEventListener('load', resolve, { once: true }));
        }
        await Promise.all(Array.from(doc.images, (img) => (img.complete ? null : new Promise((resolve) => {
            img.addEventListener('load', resolve, { once: true });
            img.addEventListener('error', resolve, { once: true });
        }))));
        if (doc.fonts && doc.fonts.ready) await doc.fonts.ready;
        if (win.closed) return;
        win.focus();
        win.print();
    },
};
