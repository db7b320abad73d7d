// placeholder: replaced by the pt-BR helpers
